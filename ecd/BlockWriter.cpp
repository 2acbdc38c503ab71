// The writer of a block I.
#include "ecd/BlockWriter.h"

namespace ecd {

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
    m_lines.push_back(QLatin1Char('|') + reg + QLatin1Char('|') + values.join(QLatin1Char('|')) +
                      QLatin1Char('|'));
}

QByteArray BlockWriter::finish() const {
    QByteArray out;
    auto line = [&](const QString& text) {
        out += text.toLatin1();  // every field passed checkField: all of it is ISO-8859-1
        out += "\r\n";
    };
    line(m_lines.empty() ? QStringLiteral("|I001|1|") : QStringLiteral("|I001|0|"));
    for (const QString& l : m_lines) line(l);
    line(QStringLiteral("|I990|%1|").arg(m_lines.size() + 2));
    return out;
}

}  // namespace ecd
