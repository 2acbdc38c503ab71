#include "tests/export/ExportFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

TDataSet::Source FixtureQuery::OpenSource() {
    Source source;
    for (const Column& c : m_columns) {
        source.names.push_back(c.name);
        source.types.push_back(c.type);
    }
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

namespace {

const char* kDumpScript = R"PY(
import sys, json, datetime, openpyxl
from openpyxl.utils.datetime import to_excel
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    empty = ws.max_row == 1 and ws.max_column == 1 and ws.cell(1, 1).value is None
    if not empty:
        for row in ws.iter_rows():
            r = []
            for c in row:
                v = c.value
                if v is None:
                    r.append({"kind": "none"})
                elif c.is_date:
                    text = v.strftime("%d/%m/%Y %H:%M:%S") if isinstance(v, datetime.datetime) else ""
                    r.append({"kind": "date", "text": text, "number": float(to_excel(v))})
                elif isinstance(v, (int, float)) and not isinstance(v, bool):
                    r.append({"kind": "number", "number": float(v)})
                else:
                    r.append({"kind": "text", "text": str(v)})
            rows.append(r)
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    out.append({"name": ws.title, "rows": rows, "widths": widths})
print(json.dumps(out))
)PY";

}  // namespace

std::vector<ReadSheet> ReadWorkbook(const QString& file) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kDumpScript), file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "cannot read workbook " << file.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput());
    std::vector<ReadSheet> sheets;
    for (const QJsonValue& s : doc.array()) {
        ReadSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            std::vector<ReadCell> row;
            for (const QJsonValue& c : r.toArray())
                row.push_back(ReadCell{c[QStringLiteral("kind")].toString(),
                                       c[QStringLiteral("text")].toString(),
                                       c[QStringLiteral("number")].toDouble()});
            sheet.rows.push_back(row);
        }
        const QJsonObject widths = s[QStringLiteral("widths")].toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            sheet.widths[it.key()] = it.value().toDouble();
        sheets.push_back(sheet);
    }
    return sheets;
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
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
