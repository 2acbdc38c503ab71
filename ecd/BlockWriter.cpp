// The writer of a block I.
#include "ecd/BlockWriter.h"

namespace ecd {

// Collects records as finished lines in a byte buffer and frames them on request. add checks the
// record name, the field count and every value before it appends the first byte, so a throw leaves
// buffer and count untouched. finish derives both frame lines from that count and changes nothing,
// so it can be called again after more records.
void BlockWriter::add(const QString& reg, const QStringList& values, const QString& account) {
    const RecordSpec* spec = findRecord(reg);
    if (!spec || static_cast<size_t>(values.size()) != spec->fields.size())
        throw EEcdInput(QStringLiteral("Registro %1 desconhecido ou com %2 campos.")
                            .arg(reg)
                            .arg(values.size()));
    for (size_t i = 0; i < spec->fields.size(); ++i) {
        const QString why = checkField(spec->fields[i], values[static_cast<qsizetype>(i)]);
        if (why.isEmpty()) continue;
        throw EEcdInput(
            QStringLiteral("Registro %1, campo %2%3: %4.")
                .arg(reg, QLatin1String(spec->fields[i].name),
                     account.isEmpty() ? QString() : QStringLiteral(", conta ") + account, why));
    }
    // Every field passed checkField: all of it is ISO-8859-1.
    m_body += '|';
    m_body += reg.toLatin1();
    for (const QString& v : values) {
        m_body += '|';
        m_body += v.toLatin1();
    }
    m_body += "|\r\n";
    ++m_count;
}

QByteArray BlockWriter::finish() const {
    const QByteArray first = m_count == 0 ? "|I001|1|\r\n" : "|I001|0|\r\n";
    // The 2 stands for the frame lines themselves: three added records give |I990|5|, an empty
    // block |I990|2|.
    const QByteArray last = QStringLiteral("|I990|%1|\r\n").arg(m_count + 2).toLatin1();
    QByteArray out;
    out.reserve(first.size() + m_body.size() + last.size());
    out += first;
    out += m_body;
    out += last;
    return out;
}

}  // namespace ecd
