// The trial balance workbook: the exported rows outlined by level, frozen and filtered,
// and the sheet "Conferência". Apart from the check so that the command line's table and
// its check need nothing of the export layer.
#include "trial_balance_dialog/TrialBalanceWorkbook.h"

#include <algorithm>
#include <cmath>

#include "forms/C_Print_Form5_Export.h"
#include "platform/db/DB.h"
#include "trial_balance/BooksCheck.h"

namespace trial_balance {

// Walks ROWS once to set the outline, then measures the cells the export already wrote, and last
// builds the second sheet from a check made afresh on the same rows. The dataset's cursor moves on
// the way, so a caller can't count on its position being kept.
void DecorateTrialBalanceWorkbook(TSpreadsheetWriter& xls, TDataSet& rows,
                                  const TrialBalanceRequest& request,
                                  const TrialBalanceResult& result, const QDateTime& made) {
    // Sheet 0: the rows as exported, outlined by level with the summaries above.
    TSpreadsheetWriter::Sheet& sheet = xls.Sheets(0);
    const int nivelCol = rows.FieldByName(QStringLiteral("NIVEL")).Index();
    // Row 0 is the header, so the counter goes up before use and the first record lands on row 1.
    // Records and sheet rows pair by position alone: ROWS must still have the order it was
    // exported in. After the loop R is the last filled row, which the width scan uses as its
    // bound.
    int r = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        ++r;
        const int nivel = rows.Fields(nivelCol).AsInteger();
        // Levels count from 1 and outline depths from 0: NIVEL 1 stays at depth 0, NIVEL 3 goes to
        // 2, and NIVEL 9 would give 8 but is held at 7, the deepest a worksheet outline goes.
        xls.SetRowLevel(0, r, std::clamp(nivel - 1, 0, 7));
    }
    sheet.SummaryRowsAbove = true;
    sheet.FrozenRows = 1;
    sheet.AutoFilter = true;
    static const char* const kAmounts[] = {"SALDO_ANTERIOR", "MOVIMENTO", "SALDO_ATUAL",
                                           "VALOR_DEBITO", "VALOR_CREDITO"};
    // The field's index in the dataset doubles as the sheet's column, which holds as long as the
    // export writes every field in dataset order.
    for (const char* name : kAmounts)
        xls.SetColumnFormat(0, rows.FieldByName(QString::fromLatin1(name)).Index(),
                            QStringLiteral("#,##0.00"));
    // Widths from the longest text of each column, a number as it shows formatted, with
    // room for the filter button; held to a readable maximum.
    for (int c = 0; c < rows.FieldCount(); ++c) {
        int width = 0;
        // Starts at the header row, so a column of short values still fits its title.
        for (int row = 0; row <= r; ++row) {
            const TSpreadsheetWriter::Cell& cell = xls.CellAt(0, c, row);
            int w = 0;
            if (cell.Kind == TSpreadsheetWriter::CellKind::Text)
                w = static_cast<int>(cell.Text.size());
            else if (cell.Kind != TSpreadsheetWriter::CellKind::Empty)
                w = static_cast<int>(FormatTrialBalanceAmount(cell.Number).size()) + 1;
            width = std::max(width, w);
        }
        // A longest text of 4 gives 7, raised to 8; one of 20 gives 23; one of 120 is cut to 100.
        xls.SetColumnWidth(0, c, std::min(std::max(width + 3, 8), 100));
    }

    // Sheet "Conferência", right after the rows; refreshed when the engine exports again.
    const QString name = QStringLiteral("Conferência");
    // An existing sheet is emptied and reused where it stands, so exporting again makes no second
    // copy.
    int s = xls.IndexOf(name);
    if (s < 0) {
        xls.Insert(1, name);
        s = 1;
    } else {
        xls.ClearSheet(s);
    }
    // Both calls come before any line is written, because the lines below read the finished check.
    TrialBalanceCheck check = CheckTrialBalance(rows, request);
    ConfereComDiario(check, request, result.matriz);
    int line = 0;
    // A null value leaves the second column untouched, which is how headings are written; an empty
    // but non-null string still gets its cell. LINE is shared with the code below and moves on
    // with each call.
    auto text = [&](const QString& label, const QString& value) {
        xls.SetText(s, 0, line, label);
        if (!value.isNull()) xls.SetText(s, 1, line, value);
        ++line;
    };
    // Amounts arrive in whole cents and are converted before dividing, so 123456 becomes 1234.56
    // and the cents survive.
    auto number = [&](const QString& label, std::int64_t cents) {
        xls.SetText(s, 0, line, label);
        xls.SetNumber(s, 1, line, static_cast<double>(cents) / 100.0);
        ++line;
    };
    text(QStringLiteral("Conferência"), QString());
    if (check.aplica) {
        number(QStringLiteral("Total de débitos"), check.debitos);
        number(QStringLiteral("Total de créditos"), check.creditos);
        number(QStringLiteral("Diferença (débitos - créditos)"), check.diferenca());
        number(QStringLiteral("Saldos anteriores de nível 1"), check.saldoAnteriorNivel1);
        number(QStringLiteral("Saldos atuais de nível 1"), check.saldoAtualNivel1);
        text(QStringLiteral("Saldos conferidos com o diário"),
             check.divergencias.empty()
                 ? QStringLiteral("conferem")
                 : QStringLiteral("%1 divergência(s)").arg(check.divergencias.size()));
        // Each difference takes three lines: the heading with account, branch, item and month,
        // then the two amounts that disagree.
        for (const JournalDifference& d : check.divergencias) {
            text(QStringLiteral("Divergência: conta %1, filial %2, %3 em %4/%5")
                     .arg(d.classificacao)
                     .arg(d.filial)
                     .arg(d.item)
                     .arg(check.mes, 2, 10, QLatin1Char('0'))
                     .arg(check.ano),
                 QString());
            number(QStringLiteral("    nos saldos"), d.lido);
            number(QStringLiteral("    no diário"), d.diario);
        }
        text(QStringLiteral("Resultado"),
             check.confere() ? QStringLiteral("confere") : QStringLiteral("não confere"));
    } else {
        text(QStringLiteral("Resultado"), QStringLiteral("não se aplica"));
    }
    text(QStringLiteral("Texto"), check.texto());
    ++line;
    text(QStringLiteral("Parâmetros"), QString());
    QString empresa;
    // With no rows there is no company text to read, and the company's code from the request is
    // shown in its place.
    if (rows.Active() && !rows.IsEmpty())
        empresa = rows.FieldByName(QStringLiteral("P_EMPRESA")).AsString();
    if (empresa.isEmpty()) empresa = QString::number(static_cast<long long>(request.empresa));
    text(QStringLiteral("Empresa"), empresa);
    QStringList filiais;
    // The list may carry blank lines and spaces from a text box: "1", "", " 2 " is shown as "1,
    // 2".
    for (const QString& f : request.filiais)
        if (!f.trimmed().isEmpty()) filiais << f.trimmed();
    text(QStringLiteral("Filiais"), filiais.join(QStringLiteral(", ")) + QStringLiteral(" (") +
                                        result.filial + QLatin1Char(')'));
    text(QStringLiteral("Mês"),
         QStringLiteral("%1/%2").arg(request.mes, 2, 10, QLatin1Char('0')).arg(request.ano));
    text(QStringLiteral("Título"), result.titulo);
    text(QStringLiteral("Referência"), result.referencia);
    text(QStringLiteral("Ordem"), request.ordem == QLatin1Char('C')
                                      ? QStringLiteral("Classificação")
                                      : QStringLiteral("Alfabética"));
    text(QStringLiteral("Imprimir até o nível"),
         request.nivel ? QString::number(*request.nivel) : QStringLiteral("todos"));
    text(QStringLiteral("Filtrar classificação"),
         request.classificacao ? *request.classificacao : QStringLiteral("nenhum"));
    auto simNao = [](bool b) { return b ? QStringLiteral("Sim") : QStringLiteral("Não"); };
    text(QStringLiteral("Desconsiderar movimento de encerramento do exercício"),
         simNao(request.desconsiderarEncerramento));
    text(QStringLiteral("Ocultar contas sem movimentação"), simNao(request.ocultarSemMovimento));
    text(QStringLiteral("Balancete de Abertura"), simNao(request.abertura));
    xls.SetText(s, 0, line, QStringLiteral("Gerado em"));
    xls.SetDateTime(s, 1, line, QDateTimeToDateTime(made));
    ++line;
    xls.SetColumnFormat(s, 1, QStringLiteral("#,##0.00"));
    xls.SetColumnWidth(s, 0, 55);
    // Amounts aren't measured here as on the first sheet; the floor of 20 gives them their room,
    // and long texts widen the column up to 120.
    int valueWidth = 20;
    for (int row = 0; row < line; ++row)
        valueWidth = std::max(valueWidth, static_cast<int>(xls.CellAt(s, 1, row).Text.size()) + 2);
    xls.SetColumnWidth(s, 1, std::min(valueWidth, 120));
    // Leaves the cursor on the first row for whoever reads the dataset next.
    rows.First();
}

}  // namespace trial_balance
