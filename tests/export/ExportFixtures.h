// Helpers of the export tests: a dataset made of fixed rows, a message responder that
// answers questions and records what was shown, and opener commands that record what they were
// given instead of opening anything.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <ostream>
#include <vector>

#include "platform/db/DB.h"
#include "platform/ui/Dialogs.h"

// A query whose rows come from the test. FailAtRow makes the reader throw a database
// error when it reaches that row (0-based); -1 never.
class FixtureQuery : public TQuery {
  public:
    struct Column {
        QString name;
        TFieldType type;
    };
    FixtureQuery(std::vector<Column> columns, std::vector<std::vector<QVariant>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}
    int FailAtRow = -1;

  protected:
    Source OpenSource() override;

  private:
    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// Answers every question with Answer (Yes or No) and every other message with OK, and
// records them all; uninstalls itself at the end of the scope.
class ScriptedMessages {
  public:
    explicit ScriptedMessages(int answer = mrYes);
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;
    int Answer;
    std::vector<ShownMessage> Shown() const { return DialogSeam::Messages(); }
    QStringList Texts() const;
};

// An opener command that writes the count of its arguments and its last argument to
// OUTPUT, so a test can see what the engine handed over.
QStringList RecordingOpener(const QString& output);
// Waits (up to a few seconds) for FILE to appear and returns its lines; empty when it
// never appears.
QStringList WaitForLines(const QString& file);

QByteArray ReadAll(const QString& file);
void WriteAll(const QString& file, const QByteArray& bytes);

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l) *os << " \"" << s.toStdString() << '"';
    *os << " }";
}
