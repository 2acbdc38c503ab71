// The comparative trial balance as a workbook.
#include "trial_balance_dialog/YearWorkbook.h"

#include <algorithm>

#include "forms/C_Print_Form5_Export.h"

namespace trial_balance {

// Writes the rows from RESULT into sheet 0 and the outcome of CheckYear with the run's parameters
// into sheet 1, leaving both in XLS unsaved. Header and data cells are placed by position alone,
// so the header list, the per-row amounts and the column formatting must keep the same order and
// the same amount-and-letter pairs. Each row therefore needs as many month entries as RESULT has
// months, and at least one, since the opening balance comes from the first and the closing balance
// from the last.
void WriteYearWorkbook(TSpreadsheetWriter& xls, const YearResult& result,
                       const YearRequest& request, bool saldos, const QDateTime& made) {
    const size_t n = result.meses();
    xls.SetName(0, QStringLiteral("Comparativo"));
    // Five leading columns, a pair per month and five trailing ones give 2n + 10 columns; with
    // twelve months that is 34, month i starting at column 5 + 2i and NIVEL at column 33.
    QStringList head{"CLASSIFICACAO", "CONTA", "DESCRICAO", "SALDO_ANTERIOR",
                     "SIGLA_SALDO_ANTERIOR"};
    for (size_t i = 0; i < n; ++i) {
        const QString name = (saldos ? QStringLiteral("SALDO_") : QStringLiteral("MOVIMENTO_")) +
                             result.rotuloMes(i);
        head << name << QStringLiteral("SIGLA_") + name;
    }
    head << "MOVIMENTO"
         << "SIGLA_MOVIMENTO"
         << "SALDO_ATUAL"
         << "SIGLA_SALDO_ATUAL"
         << "NIVEL";
    for (int c = 0; c < head.size(); ++c) xls.SetText(0, c, 0, head[c]);
    // Takes signed cents; zero has no letter.
    auto letter = [](std::int64_t c) {
        return c > 0 ? QStringLiteral("D") : (c < 0 ? QStringLiteral("C") : QString());
    };
    int r = 0;
    for (const YearRow& row : result.linhas) {
        ++r;
        int c = 0;
        xls.SetText(0, c++, r, row.classificacao);
        // An empty account leaves its cell unwritten, but the column still advances so the
        // description stays under its heading.
        if (!row.conta.isEmpty()) xls.SetText(0, c, r, row.conta);
        ++c;
        xls.SetText(0, c++, r, row.descricao);
        std::vector<std::int64_t> amounts{row.meses.front().saldoAnterior};
        std::int64_t movimento = 0;
        for (const YearAmounts& a : row.meses) {
            amounts.push_back(saldos ? a.saldoAtual() : a.movimento());
            // The period's movement adds up the months' movements even when SALDOS puts balances
            // in the month columns.
            movimento += a.movimento();
        }
        amounts.push_back(movimento);
        amounts.push_back(row.meses.back().saldoAtual());
        for (std::int64_t cents : amounts) {
            // Sums stay in whole cents and are divided only here: -12345 becomes -123.45 with the
            // letter C.
            xls.SetNumber(0, c++, r, static_cast<double>(cents) / 100.0);
            const QString l = letter(cents);
            if (!l.isEmpty()) xls.SetText(0, c, r, l);
            ++c;
        }
        xls.SetInteger(0, c, r, row.nivel);
        // Outline levels start at 0 and spreadsheets allow seven at most, so level 1 gives 0 and
        // level 9 gives 7; the NIVEL column keeps the unclamped value.
        xls.SetRowLevel(0, r, std::clamp(row.nivel - 1, 0, 7));
    }
    TSpreadsheetWriter::Sheet& sheet = xls.Sheets(0);
    sheet.SummaryRowsAbove = true;
    sheet.FrozenRows = 1;
    sheet.AutoFilter = true;
    // Steps over the amount-and-letter pairs; the c + 1 bound stops before the unpaired NIVEL
    // column.
    for (int c = 3; c + 1 < head.size(); c += 2) {
        xls.SetColumnFormat(0, c, QStringLiteral("#,##0.00"));
        xls.SetColumnWidth(0, c, 17);
        xls.SetColumnWidth(0, c + 1, 6);
    }
    // Starting from 12 gives the column a width of at least 14, even with no rows; the cap is 92.
    int descricao = 12;
    for (const YearRow& row : result.linhas)
        descricao = std::max(descricao, static_cast<int>(row.descricao.size()));
    xls.SetColumnWidth(0, 0, 20);
    xls.SetColumnWidth(0, 1, 9);
    xls.SetColumnWidth(0, 2, std::min(descricao + 2, 92));
    xls.SetColumnWidth(0, static_cast<int>(head.size()) - 1, 8);

    // Sheet "Conferência".
    xls.Insert(1, QStringLiteral("Conferência"));
    const YearCheck check = CheckYear(result, request);
    int line = 0;
    // A null value leaves the second cell unwritten, while an empty but non-null one is still
    // written; the line advances either way.
    auto text = [&](const QString& label, const QString& value) {
        xls.SetText(1, 0, line, label);
        if (!value.isNull()) xls.SetText(1, 1, line, value);
        ++line;
    };
    text(QStringLiteral("Conferência"),
         check.confere() ? QStringLiteral("confere") : QStringLiteral("não confere"));
    for (const QString& l : check.texto(result)) text(QString(), l.trimmed());
    ++line;
    text(QStringLiteral("Parâmetros"), QString());
    text(QStringLiteral("Empresa"), result.empresa);
    text(QStringLiteral("Filial"), result.cabecalho.filial);
    // Months are padded to two digits, as in "03/2024 a 12/2024".
    text(QStringLiteral("Período"), QStringLiteral("%1/%2 a %3/%4")
                                        .arg(request.pedido.mes, 2, 10, QLatin1Char('0'))
                                        .arg(request.pedido.ano)
                                        .arg(request.mesFinal, 2, 10, QLatin1Char('0'))
                                        .arg(request.anoFinal));
    text(QStringLiteral("Referência"), result.cabecalho.referencia);
    text(QStringLiteral("Colunas dos meses"),
         saldos ? QStringLiteral("saldo final do mês") : QStringLiteral("movimento do mês"));
    const TrialBalanceRequest& p = request.pedido;
    text(QStringLiteral("Ordem"), p.ordem == QLatin1Char('C') ? QStringLiteral("Classificação")
                                                              : QStringLiteral("Alfabética"));
    text(QStringLiteral("Imprimir até o nível"),
         p.nivel ? QString::number(*p.nivel) : QStringLiteral("todos"));
    text(QStringLiteral("Filtrar classificação"),
         p.classificacao ? *p.classificacao : QStringLiteral("nenhum"));
    auto simNao = [](bool b) { return b ? QStringLiteral("Sim") : QStringLiteral("Não"); };
    text(QStringLiteral("Desconsiderar movimento de encerramento do exercício"),
         simNao(p.desconsiderarEncerramento));
    text(QStringLiteral("Ocultar contas sem movimentação"), simNao(p.ocultarSemMovimento));
    if (!result.cabecalho.avisoLiberacao().isEmpty())
        text(QStringLiteral("Aviso"), result.cabecalho.avisoLiberacao());
    // Written directly because the value is a date cell, not text; its row depends on how many
    // check lines and whether a warning came before.
    xls.SetText(1, 0, line, QStringLiteral("Gerado em"));
    xls.SetDateTime(1, 1, line, QDateTimeToDateTime(made));
    xls.SetColumnWidth(1, 0, 55);
    xls.SetColumnWidth(1, 1, 120);
}

}  // namespace trial_balance
