// The lines of one or more ledgers as a dataset, for the ledger window's grid, its printed
// pages and its workbook: per ledger an optional heading line, the previous balance, one
// line per journal item, the totals, the current balance and the check against the trial
// balance.
//
// Fields, in order: TIPO ("C" heading, "A" previous balance, "I" item, "T" totals, "S"
// current balance, "V" the check), DATA, LANCAMENTO, FILIAL, CLASSIFICACAO, CONTA,
// HISTORICO (the item's history; the caption of the other lines), DEBITO, CREDITO (empty
// on an item's other side), SALDO
// (signed, debit positive) and SIGLA_SALDO. Amounts are numbers with two decimals, shown
// in grids as the trial balance prints them (grouped, without sign).
// Exported: MemoryDataSet, LedgerDataSet, LedgerEntryDataSet.
#pragma once

#include <vector>

#include "platform/db/DB.h"
#include "trial_balance/Ledger.h"

namespace trial_balance {

// Rows held in memory, with their field names and types; the dataset is closed when they
// change, Open shows them.
class MemoryDataSet : public TDataSet {
  public:
    void SetRows(std::vector<QString> names, std::vector<TFieldType> types,
                 std::vector<std::vector<QVariant>> rows);

  protected:
    Source OpenSource() override;

  private:
    std::vector<QString> m_names;
    std::vector<TFieldType> m_types;
    std::vector<std::vector<QVariant>> m_rows;
};

class LedgerDataSet : public MemoryDataSet {
  public:
    // HEADINGS: a heading line before each ledger (a report of several accounts).
    explicit LedgerDataSet(bool headings = false) : m_headings(headings) {}
    // Replaces the ledgers; the dataset is closed, Open shows them.
    void SetLedgers(std::vector<LedgerResult> ledgers);
    const std::vector<LedgerResult>& Ledgers() const { return m_ledgers; }
    // The entry number of the current line; 0 on a line that is not an item.
    std::int64_t LancamentoAtual();

  private:
    bool m_headings;
    std::vector<LedgerResult> m_ledgers;
};

// The items of a whole entry: ITEM, FILIAL, CLASSIFICACAO, CONTA, DESCRICAO, DEBITO,
// CREDITO, then a line "Totais" with both sums.
class LedgerEntryDataSet : public MemoryDataSet {
  public:
    void SetEntry(LedgerEntry entry);
    const LedgerEntry& Entry() const { return m_entry; }

  private:
    LedgerEntry m_entry;
};

}  // namespace trial_balance
