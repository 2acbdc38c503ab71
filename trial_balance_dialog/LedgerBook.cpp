// Every ledger of a trial balance, for its PDF file and its workbook.
#include "trial_balance_dialog/LedgerBook.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <map>

std::vector<trial_balance::LedgerResult> RunEveryLedger(
    const trial_balance::TrialBalanceRequest& request, TDataSet& rows) {
    // The trial balance's figures of each account (both rows when it has two).
    struct Row {
        std::int64_t anterior = 0, debito = 0, credito = 0, atual = 0;
    };
    std::map<QString, Row> byAccount;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        Row& r = byAccount[rows.FieldByName(QStringLiteral("CLASSIFICACAO")).AsString()];
        r.anterior += rows.FieldByName(QStringLiteral("SALDO_ANTERIOR")).AsCents();
        r.debito += rows.FieldByName(QStringLiteral("VALOR_DEBITO")).AsCents();
        r.credito += rows.FieldByName(QStringLiteral("VALOR_CREDITO")).AsCents();
        r.atual += rows.FieldByName(QStringLiteral("SALDO_ATUAL")).AsCents();
    }
    rows.First();

    trial_balance::LedgerRequest l;
    l.pedido = request;
    l.conferir = false;  // compared here with the rows already read
    std::vector<trial_balance::LedgerResult> out;
    for (const QString& classificacao : trial_balance::LedgerAccountsWithMovement(l)) {
        l.classificacao = classificacao;
        trial_balance::LedgerResult r = trial_balance::RunLedger(l);
        trial_balance::LedgerCheck& c = r.conferencia;
        c.conferido = true;
        const auto it = byAccount.find(classificacao);
        if (it != byAccount.end()) {
            c.listada = true;
            c.saldoAnterior = it->second.anterior;
            c.debitos = it->second.debito;
            c.creditos = it->second.credito;
            c.saldoAtual = it->second.atual;
        }
        out.push_back(std::move(r));
    }
    return out;
}

int WriteTrialBalanceWithLedgers(TppReport& trialBalance, TppReport& ledgers, const QString& file) {
    const ReportDocument& first = trialBalance.Document();
    const ReportDocument& second = ledgers.Generate();
    QPdfWriter pdf(file);
    pdf.setResolution(static_cast<int>(TppReport::PaintResolution));
    pdf.setCreator(QStringLiteral("Balancete"));
    pdf.setTitle(QFileInfo(file).completeBaseName());
    auto pageOf = [](const ReportDocument& d) {
        return QPageLayout(QPageSize(d.paper, QPageSize::Millimeter), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    pdf.setPageLayout(pageOf(first));
    QPainter painter;
    if (!painter.begin(&pdf))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + file);
    int pages = 0;
    for (const auto& [report, doc] :
         {std::pair<TppReport*, const ReportDocument*>{&trialBalance, &first},
          {&ledgers, &second}}) {
        for (int page = 1; page <= doc->PageCount(); ++page) {
            if (pages > 0) {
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

void AddLedgerSheet(TSpreadsheetWriter& xls, TDataSet& rows,
                    const std::vector<trial_balance::LedgerResult>& ledgers) {
    const QString name = QStringLiteral("Razão");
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
    int row = 1;
    auto money = [](std::int64_t cents) { return static_cast<double>(cents) / 100.0; };
    for (const trial_balance::LedgerResult& r : ledgers) {
        ++row;  // a blank row between blocks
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

    // Sheet 0: the header row, then one row per record of ROWS in order.
    TField* classificacao = rows.FindField(QStringLiteral("CLASSIFICACAO"));
    if (!classificacao) return;
    int r = 1;
    for (rows.First(); !rows.Eof(); rows.Next(), ++r) {
        const auto it = firstRow.find(classificacao->AsString());
        if (it == firstRow.end()) continue;
        xls.SetLink(0, classificacao->Index(), r,
                    QStringLiteral("internal:'%1'!D%2").arg(name).arg(it->second + 1));
    }
    rows.First();
}
