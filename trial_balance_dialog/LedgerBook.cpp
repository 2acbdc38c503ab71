// Every ledger of a trial balance, for its PDF file and its workbook.
#include "trial_balance_dialog/LedgerBook.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <map>

namespace {

// The trial balance's figures of an account (both rows when it has two).
struct RowFigures {
    // Whole cents. atual is filled from the source's own current balance, not worked out from the
    // other three.
    std::int64_t anterior = 0, debito = 0, credito = 0, atual = 0;
};

// The ledger of every analytic account with movement in the period of L (its branches
// stored once), each checked against its figures in BY_ACCOUNT.
std::vector<trial_balance::LedgerResult> everyLedger(
    trial_balance::LedgerRequest l, const std::map<QString, RowFigures>& byAccount) {
    l.conferir = false;  // compared here with the rows already read
    std::vector<trial_balance::LedgerResult> out;
    trial_balance::TrialBalanceResult branches;
    // This call also fills branches, so it has to come before the loop: RunLedger gets them
    // through l.filiais. The order of accounts becomes the order of the returned ledgers.
    const QStringList accounts = trial_balance::LedgerAccountsWithMovement(l, &branches);
    l.filiais = branches;  // stored once for every ledger
    for (const QString& classificacao : accounts) {
        l.classificacao = classificacao;
        trial_balance::LedgerResult r = trial_balance::RunLedger(l);
        trial_balance::LedgerCheck& c = r.conferencia;
        // Set even when the account has no entry in byAccount; listada and the four figures then
        // stay as RunLedger returned them.
        c.conferido = true;
        const auto it = byAccount.find(classificacao);
        if (it != byAccount.end()) {
            c.listada = true;
            c.saldoAnterior = it->second.anterior;
            c.debitos = it->second.debito;
            c.creditos = it->second.credito;
            c.saldoAtual = it->second.atual;
        }
        // c refers into r, so it must not be used after this move.
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

std::vector<trial_balance::LedgerResult> RunEveryLedger(
    const trial_balance::TrialBalanceRequest& request, TDataSet& rows) {
    std::map<QString, RowFigures> byAccount;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // operator[] starts a new account at zero, and a second row with the same classification
        // adds to the first: debits of 10000 and 2500 cents give 12500.
        RowFigures& r = byAccount[rows.FieldByName(QStringLiteral("CLASSIFICACAO")).AsString()];
        r.anterior += rows.FieldByName(QStringLiteral("SALDO_ANTERIOR")).AsCents();
        r.debito += rows.FieldByName(QStringLiteral("VALOR_DEBITO")).AsCents();
        r.credito += rows.FieldByName(QStringLiteral("VALOR_CREDITO")).AsCents();
        r.atual += rows.FieldByName(QStringLiteral("SALDO_ATUAL")).AsCents();
    }
    // The loop leaves the dataset at its end; the caller gets it back on the first row.
    rows.First();
    trial_balance::LedgerRequest l;
    l.pedido = request;
    return everyLedger(l, byAccount);
}

std::vector<trial_balance::LedgerResult> RunEveryLedger(const trial_balance::YearRequest& request,
                                                        const trial_balance::YearResult& year) {
    std::map<QString, RowFigures> byAccount;
    for (const trial_balance::YearRow& row : year.linhas) {
        // front() and back() below are undefined on an empty vector.
        if (row.meses.empty()) continue;
        RowFigures& r = byAccount[row.classificacao];
        // The opening comes from the first month and the closing from the last, while debits and
        // credits add up over the range. With an opening of 1000, then 300 debit and 100 credit,
        // then 200 credit, the account gets 1000, 300, 300 and 1000.
        r.anterior += row.meses.front().saldoAnterior;
        for (const trial_balance::YearAmounts& a : row.meses) {
            r.debito += a.debito;
            r.credito += a.credito;
        }
        // Taken from the last month instead of anterior + debito - credito: closing entries left
        // out of an earlier month's debito and credito are still part of the next month's opening,
        // so the two can differ.
        r.atual += row.meses.back().saldoAtual();
    }
    trial_balance::LedgerRequest l;
    l.pedido = request.pedido;
    l.mesFinal = request.mesFinal;
    l.anoFinal = request.anoFinal;
    return everyLedger(l, byAccount);
}

int WriteTrialBalanceWithLedgers(TppReport& trialBalance, TppReport& ledgers, const QString& file) {
    const ReportDocument& first = trialBalance.Document();
    const ReportDocument& second = ledgers.Generate();
    QPdfWriter pdf(file);
    pdf.setResolution(static_cast<int>(TppReport::PaintResolution));
    pdf.setCreator(QStringLiteral("Balancete"));
    pdf.setTitle(QFileInfo(file).completeBaseName());
    // The paper upright, turned when the report lies across it (the comparative).
    auto pageOf = [](const ReportDocument& d) {
        // QPageLayout swaps the sides itself for Landscape, so the size must go in upright. Paper
        // of 297 x 210 becomes 210 x 297 plus Landscape, which gives a page 297 wide; passing 297
        // x 210 would turn it back.
        const QSizeF upright(std::min(d.paper.width(), d.paper.height()),
                             std::max(d.paper.width(), d.paper.height()));
        return QPageLayout(
            QPageSize(upright, QPageSize::Millimeter),
            d.paper.width() > d.paper.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // Must precede begin(), which opens the first page with the layout set at that moment.
    pdf.setPageLayout(pageOf(first));
    QPainter painter;
    if (!painter.begin(&pdf))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + file);
    int pages = 0;
    for (const auto& [report, doc] :
         {std::pair<TppReport*, const ReportDocument*>{&trialBalance, &first},
          {&ledgers, &second}}) {
        for (int page = 1; page <= doc->PageCount(); ++page) {
            // begin() has already opened a page, so the first one painted needs no newPage(). Two
            // trial balance pages and three ledger pages make four calls and a return value of 5.
            if (pages > 0) {
                // A layout takes effect from the next page, so it is set before newPage(); this
                // lets the two reports differ in paper and orientation.
                pdf.setPageLayout(pageOf(*doc));
                pdf.newPage();
            }
            report->paintPage(page, painter);
            ++pages;
        }
    }
    if (!painter.end())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + file);
    return pages;
}

void AddLedgerSheet(TSpreadsheetWriter& xls, const QStringList& rowAccounts, int column,
                    const std::vector<trial_balance::LedgerResult>& ledgers) {
    const QString name = QStringLiteral("Razão");
    // The count before the insertion is the index just past the last sheet, so the ledgers go at
    // the end and sheet 0 keeps its place for the links below.
    const int sheet = xls.SheetCount();
    xls.Insert(sheet, name);
    const char* const titles[] = {"DATA",  "LANCAMENTO", "FILIAL", "CLASSIFICACAO",
                                  "CONTA", "HISTORICO",  "DEBITO", "CREDITO",
                                  "SALDO", "SIGLA_SALDO"};
    for (int c = 0; c < 10; ++c) xls.SetText(sheet, c, 0, QString::fromLatin1(titles[c]));
    for (int c : {6, 7, 8}) xls.SetColumnFormat(sheet, c, QStringLiteral("#,##0.00"));
    xls.SetColumnWidth(sheet, 0, 11);
    xls.SetColumnWidth(sheet, 3, 16);
    xls.SetColumnWidth(sheet, 5, 50);
    for (int c : {6, 7, 8}) xls.SetColumnWidth(sheet, c, 15);
    xls.Sheets(sheet).FrozenRows = 1;

    std::map<QString, int> firstRow;  // each account's heading row (0-based)
    // Rows are 0-based and row is advanced before writing. A first ledger with two items has its
    // heading on 2, opening balance on 3, items on 4 and 5, totals on 6, current balance on 7 and
    // check on 8; row 9 stays blank and the next heading is on 10.
    int row = 1;
    // Cents become a decimal number just for the cell, sign kept: -2550 gives -25.5.
    auto money = [](std::int64_t cents) { return static_cast<double>(cents) / 100.0; };
    for (const trial_balance::LedgerResult& r : ledgers) {
        ++row;  // a blank row between blocks
        // Keyed by classification, the same text that rowAccounts must hold for a link to be
        // found.
        firstRow[r.classificacao] = row;
        xls.SetText(sheet, 3, row, r.classificacao);
        xls.SetText(sheet, 4, row, r.conta);
        xls.SetText(sheet, 5, row, r.descricao);
        ++row;
        xls.SetText(sheet, 5, row, QStringLiteral("Saldo anterior"));
        xls.SetNumber(sheet, 8, row, money(r.saldoAnterior));
        xls.SetText(sheet, 9, row, trial_balance::LedgerLetter(r.saldoAnterior));
        for (const trial_balance::LedgerItem& it : r.itens) {
            ++row;
            xls.SetDateTime(sheet, 0, row, QDateToDateTime(it.data));
            xls.SetNumber(sheet, 1, row, static_cast<double>(it.lancamento));
            xls.SetInteger(sheet, 2, row, it.filial);
            xls.SetText(sheet, 3, row, it.classificacao);
            xls.SetText(sheet, 4, row, it.conta);
            xls.SetText(sheet, 5, row, it.historico);
            xls.SetNumber(sheet, 6, row, money(it.debito));
            xls.SetNumber(sheet, 7, row, money(it.credito));
            xls.SetNumber(sheet, 8, row, money(it.saldo));
            xls.SetText(sheet, 9, row, trial_balance::LedgerLetter(it.saldo));
        }
        ++row;
        xls.SetText(sheet, 5, row, QStringLiteral("Totais"));
        xls.SetNumber(sheet, 6, row, money(r.debitos));
        xls.SetNumber(sheet, 7, row, money(r.creditos));
        ++row;
        xls.SetText(sheet, 5, row, QStringLiteral("Saldo atual"));
        xls.SetNumber(sheet, 8, row, money(r.saldoAtual()));
        xls.SetText(sheet, 9, row, trial_balance::LedgerLetter(r.saldoAtual()));
        ++row;
        xls.SetText(sheet, 5, row, r.conferencia.texto());
        ++row;
    }

    // Sheet 0: the header row, then one row per account of ROW_ACCOUNTS in order.
    int r = 1;
    // r advances for accounts without a ledger too, otherwise later links would land on the wrong
    // rows. An account listed twice links to the same heading from both rows.
    for (const QString& account : rowAccounts) {
        const auto it = firstRow.find(account);
        // Column D is index 3, where the heading has its classification, and the reference counts
        // rows from 1: heading row 2 gives 'Razão'!D3.
        if (it != firstRow.end())
            xls.SetLink(0, column, r,
                        QStringLiteral("internal:'%1'!D%2").arg(name).arg(it->second + 1));
        ++r;
    }
}

void AddLedgerSheet(TSpreadsheetWriter& xls, TDataSet& rows,
                    const std::vector<trial_balance::LedgerResult>& ledgers) {
    TField* classificacao = rows.FindField(QStringLiteral("CLASSIFICACAO"));
    QStringList accounts;
    // Without the field the list stays empty, so the ledger sheet is still added but sheet 0 gets
    // no links.
    if (classificacao) {
        for (rows.First(); !rows.Eof(); rows.Next()) accounts << classificacao->AsString();
        rows.First();
    }
    // The field's index serves as the link's column, so sheet 0 must have its columns in field
    // order and its rows in dataset order.
    AddLedgerSheet(xls, accounts, classificacao ? classificacao->Index() : 0, ledgers);
}
