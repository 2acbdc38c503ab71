/*
 * Feeds the export tests rows from memory, scripted replies to message boxes, and small file
 * helpers. The reply function and the record of shown messages live in DialogSeam, outside any one
 * object, so the constructor clears and installs them and the destructor undoes both; two
 * responders alive at once would disturb each other. Opener commands report from another process,
 * so a test has to poll for their file before it reads it.
 */
#include "tests/export/ExportFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

TDataSet::Source FixtureQuery::OpenSource() {
    Source source;
    for (const Column& c : m_columns) {
        source.names.push_back(c.name);
        source.types.push_back(c.type);
    }
    // The row counter lives in the closure, so each source starts at row 0, while the rows and
    // FailAtRow are read through this at every call. The query must therefore outlive the source.
    // With FailAtRow 1, row 0 is delivered and the next read throws.
    source.read = [this, next = size_t(0)](std::vector<QVariant>& row) mutable {
        if (FailAtRow >= 0 && next == static_cast<size_t>(FailAtRow))
            throw EDatabaseError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
        if (next >= m_rows.size()) return false;
        row = m_rows[next++];
        return true;
    };
    return source;
}

ScriptedMessages::ScriptedMessages(int answer) : Answer(answer) {
    DialogSeam::ClearMessages();
    // Answer is read when a message arrives, not when the responder is installed, so a test may
    // change it midway.
    DialogSeam::SetMessageResponder([this](const ShownMessage& m) {
        return (m.buttons & mbYes) ? Answer : static_cast<int>(mrOk);
    });
}

ScriptedMessages::~ScriptedMessages() {
    DialogSeam::SetMessageResponder(nullptr);
    DialogSeam::ClearMessages();
}

QStringList ScriptedMessages::Texts() const {
    QStringList texts;
    for (const ShownMessage& m : DialogSeam::Messages()) texts << m.text;
    return texts;
}

QStringList RecordingOpener(const QString& output) {
    // $0 is the output file, $1.. what the engine appends; writes atomically.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral(
                "{ echo \"$#\"; printf '%s\\n' \"$1\"; } > \"$0.part\" && mv \"$0.part\" \"$0\""),
            output};
}

QStringList WaitForLines(const QString& file) {
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(file) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QString text = QString::fromUtf8(ReadAll(file));
    // Dropping the final newline keeps split from adding an empty last line.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
