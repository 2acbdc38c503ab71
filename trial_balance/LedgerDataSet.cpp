// The lines of ledgers as a dataset.
#include "trial_balance/LedgerDataSet.h"

#include <memory>

namespace trial_balance {

namespace {

// The fields carry amounts as numbers, so 123456 cents become 1234.56. The sign stays: a credit
// balance of 50 cents becomes -0.5.
QVariant money(std::int64_t cents) { return QVariant(static_cast<double>(cents) / 100.0); }

// An empty side becomes a null value, not an empty text, so the field is null just as on the lines
// that pass none.
QVariant letter(std::int64_t cents) {
    const QString l = LedgerLetter(cents);
    return l.isEmpty() ? QVariant() : QVariant(l);
}

// Every line of the ledgers, in order.
std::vector<std::vector<QVariant>> linesOf(const std::vector<LedgerResult>& ledgers,
                                           bool headings) {
    std::vector<std::vector<QVariant>> out;
    const QVariant none;
    auto add = [&](const char* tipo, QVariant data, QVariant lancamento, QVariant filial,
                   QVariant classificacao, QVariant conta, QVariant historico, QVariant debito,
                   QVariant credito, QVariant saldo, QVariant sigla) {
        // The eleven values follow the order of the names and types in SetLedgers; a column added
        // or moved here has to change in both lists there.
        out.push_back({QString::fromLatin1(tipo), std::move(data), std::move(lancamento),
                       std::move(filial), std::move(classificacao), std::move(conta),
                       std::move(historico), std::move(debito), std::move(credito),
                       std::move(saldo), std::move(sigla)});
    };
    for (const LedgerResult& r : ledgers) {
        if (headings)
            add("C", none, none, none, r.classificacao, r.conta.isEmpty() ? none : r.conta,
                r.descricao, none, none, none, none);
        add("A", none, none, none, none, none, QStringLiteral("Saldo anterior"), none, none,
            money(r.saldoAnterior), letter(r.saldoAnterior));
        // The entry number travels as a floating number, exact for whole numbers up to 2^53, and
        // LancamentoAtual turns it back. A side of zero cents is left null, while the running
        // balance is written even when it is zero.
        for (const LedgerItem& it : r.itens)
            add("I", QVariant(QDateTime(it.data, QTime(0, 0))),
                QVariant(static_cast<double>(it.lancamento)),
                QVariant(static_cast<double>(it.filial)), it.classificacao,
                it.conta.isEmpty() ? none : QVariant(it.conta), it.historico,
                it.debito ? money(it.debito) : none, it.credito ? money(it.credito) : none,
                money(it.saldo), letter(it.saldo));
        // Both sums are the ledger's own figures, not added up again from the items above; the
        // line carries no balance.
        add("T", none, none, none, none, none, QStringLiteral("Totais"), money(r.debitos),
            money(r.creditos), none, none);
        add("S", none, none, none, none, none, QStringLiteral("Saldo atual"), none, none,
            money(r.saldoAtual()), letter(r.saldoAtual()));
        add("V", none, none, none, none, none, r.conferencia.texto(), none, none, none, none);
    }
    return out;
}

}  // namespace

void MemoryDataSet::SetRows(std::vector<QString> names, std::vector<TFieldType> types,
                            std::vector<std::vector<QVariant>> rows) {
    // Closed before the members change, because the reader made by OpenSource takes its rows from
    // m_rows through this.
    Close();
    m_names = std::move(names);
    m_types = std::move(types);
    m_rows = std::move(rows);
}

TDataSet::Source MemoryDataSet::OpenSource() {
    Source s;
    s.names = m_names;
    s.types = m_types;
    // Each opening starts at row 0 with a position of its own. The shared pointer makes copies of
    // the reader advance one common position.
    auto next = std::make_shared<size_t>(0);
    s.read = [this, next](std::vector<QVariant>& row) {
        // False ends the reading. The row is copied, not moved, so m_rows stays whole for the next
        // opening.
        if (*next >= m_rows.size()) return false;
        row = m_rows[(*next)++];
        return true;
    };
    return s;
}

void LedgerDataSet::SetLedgers(std::vector<LedgerResult> ledgers) {
    using T = TFieldType;
    // The rows are built before the ledgers are moved into m_ledgers; after the move there would
    // be nothing left to build them from.
    std::vector<std::vector<QVariant>> rows = linesOf(ledgers, m_headings);
    m_ledgers = std::move(ledgers);
    SetRows({QStringLiteral("TIPO"), QStringLiteral("DATA"), QStringLiteral("LANCAMENTO"),
             QStringLiteral("FILIAL"), QStringLiteral("CLASSIFICACAO"), QStringLiteral("CONTA"),
             QStringLiteral("HISTORICO"), QStringLiteral("DEBITO"), QStringLiteral("CREDITO"),
             QStringLiteral("SALDO"), QStringLiteral("SIGLA_SALDO")},
            {T::ftString, T::ftDateTime, T::ftFloat, T::ftFloat, T::ftString, T::ftString,
             T::ftString, T::ftFloat, T::ftFloat, T::ftFloat, T::ftString},
            std::move(rows));
}

std::int64_t LedgerDataSet::LancamentoAtual() {
    // Without a current line there is no TIPO to read, so a closed or empty dataset answers 0 like
    // a heading or a totals line.
    if (!Active() || IsEmpty()) return 0;
    if (FieldByName(QStringLiteral("TIPO")).AsString() != QLatin1String("I")) return 0;
    return static_cast<std::int64_t>(FieldByName(QStringLiteral("LANCAMENTO")).AsFloat());
}

void LedgerEntryDataSet::SetEntry(LedgerEntry entry) {
    using T = TFieldType;
    std::vector<std::vector<QVariant>> rows;
    const QVariant none;
    for (const LedgerEntryItem& it : entry.itens)
        rows.push_back(
            {QVariant(static_cast<double>(it.item)), QVariant(static_cast<double>(it.filial)),
             it.classificacao, it.conta.isEmpty() ? none : QVariant(it.conta), it.descricao,
             it.debito ? money(it.debito) : none, it.credito ? money(it.credito) : none});
    // The totals line follows the items even when the entry has none; its null ITEM tells it from
    // them.
    rows.push_back({none, none, none, none, QStringLiteral("Totais"), money(entry.debitos),
                    money(entry.creditos)});
    m_entry = std::move(entry);
    SetRows({QStringLiteral("ITEM"), QStringLiteral("FILIAL"), QStringLiteral("CLASSIFICACAO"),
             QStringLiteral("CONTA"), QStringLiteral("DESCRICAO"), QStringLiteral("DEBITO"),
             QStringLiteral("CREDITO")},
            {T::ftFloat, T::ftFloat, T::ftString, T::ftString, T::ftString, T::ftFloat, T::ftFloat},
            std::move(rows));
}

}  // namespace trial_balance
