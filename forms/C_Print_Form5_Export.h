// The export engines of the report dialog base: a dataset to an xlsx workbook
// (exportar_excel2, exportar_excel), a report to a PDF file (exportar_pdf), and the opening
// of a finished workbook with the desktop's programs (abrir_planilha).
//
// Exports: TPrintExportEngines (the engines and exportar_relatorio, which opens the export
// destination dialog; the report dialog base inherits them),
// TSpreadsheetWriter (the workbook kept between exports, written with libxlsxwriter),
// TSpreadsheetOpeners (the programs that open a workbook) and MessageBoxCaption (a
// message box with its own caption, through the dialog seam).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "platform/ui/Dialogs.h"

class TDataSet;
class TQuery;
class TppReport;

// A message box with a caption of its own (MessageDlg always shows the type's caption).
// Goes through the dialog seam like MessageDlg: recorded, and answered by the responder
// when one is installed. Returns the modal result of the button clicked.
int MessageBoxCaption(const QString& text, const QString& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons);

// A workbook held in memory and written to an xlsx file on Save. It keeps its sheets and
// cells between saves, so clearing one sheet and adding another works on the same
// workbook every time. Rows and columns are 0-based.
class TSpreadsheetWriter {
  public:
    enum class CellKind { Empty, Text, Number, Integer, DateTime };
    struct Cell {
        CellKind Kind = CellKind::Empty;
        QString Text;
        double Number = 0;  // Number, Integer (whole) and DateTime (day count)
        QString Link;       // a text cell's hyperlink ("internal:'Sheet'!A1"); empty: none
    };
    struct Sheet {
        QString Name;
        std::vector<std::vector<Cell>> Rows;  // Rows[row][col]
        std::vector<double> ColumnWidths;     // character widths; 0: the default width
        std::vector<int> RowLevels;           // outline level of each row; 0: not grouped
        bool SummaryRowsAbove = false;        // an outline's summary row precedes its details
        int FrozenRows = 0;                   // rows kept in view at the top
        bool AutoFilter = false;              // filter buttons on row 0 over the used range
        std::vector<QString> ColumnFormats;   // number format of a column's number cells
    };

    TSpreadsheetWriter();  // one sheet, named by the writer's default ("Sheet1")

    QString Filename;  // the file Save writes

    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    Sheet& Sheets(int index);  // throws Exception for a bad index
    void Add();                // appends an empty sheet with a default name
    // Inserts an empty sheet named NAME before INDEX (SheetCount(): at the end).
    void Insert(int index, const QString& name);
    int IndexOf(const QString& name) const;  // the sheet named NAME, or -1
    void ClearSheet(int index);  // removes every cell, width, outline and format of the sheet
    void SetName(int sheet, const QString& name);

    void SetText(int sheet, int col, int row, const QString& text);
    void SetNumber(int sheet, int col, int row, double value);
    void SetInteger(int sheet, int col, int row, int value);
    void SetDateTime(int sheet, int col, int row, TDateTime value);
    // Makes the text cell a hyperlink to TARGET (a URL, or "internal:'Sheet'!A1").
    void SetLink(int sheet, int col, int row, const QString& target);
    const Cell& CellAt(int sheet, int col, int row) const;  // an empty cell outside the data

    // Width of a column in characters of the standard font; DefaultColumnWidth when unset.
    double ColumnWidth(int sheet, int col) const;
    void SetColumnWidth(int sheet, int col, double width);
    static constexpr double DefaultColumnWidth = 8.43;

    // Outline level (0 to 7) of a row; rows of a higher level fold under the row above.
    void SetRowLevel(int sheet, int row, int level);
    // Number format (Excel's codes, e.g. "#,##0.00") of the number cells of a column.
    void SetColumnFormat(int sheet, int col, const QString& format);

    // Writes every sheet to Filename, replacing an existing file. Throws Exception when a
    // cell cannot be written or the file cannot be created.
    void Save() const;

  private:
    Cell& cell(int sheet, int col, int row);
    std::vector<Sheet> m_sheets;
    int m_nextSheetNumber = 2;
};

// The programs that open a finished workbook, each a program name followed by its
// arguments; the file's path is appended as one more argument. An empty command is a
// program that is not available; one that exits with a code other than 0 within WaitMs
// failed; one still running then has started. Tests replace them so that nothing real
// starts.
struct TSpreadsheetOpeners {
    QStringList Excel{QStringLiteral("xdg-open")};  // the default program
    QStringList OpenOffice{QStringLiteral("libreoffice"),
                           QStringLiteral("--calc")};  // the fallback
    int WaitMs = 5000;  // how long the result of an opener is awaited
};

class TPrintExportEngines {
  public:
    TPrintExportEngines();
    virtual ~TPrintExportEngines();
    TPrintExportEngines(const TPrintExportEngines&) = delete;
    TPrintExportEngines& operator=(const TPrintExportEngines&) = delete;

    // Writes every row and field of the open dataset to the workbook file caminho (exactly
    // that path, replaced without asking): a new workbook whose sheet "Relatório" holds a
    // header row of field names and the rows, followed only by the sheets WorkbookExtras
    // adds; then offers to open it. Every failure ends in one information message;
    // nothing is thrown.
    void exportar_excel2(TDataSet* Q_Registro, const QString& caminho);

    // Prints the report to the PDF file caminho, asking first when the file exists (No:
    // returns doing nothing). Leaves the report on the "PDFFile" device with that file and
    // the print dialog off. Report and file errors propagate.
    void exportar_pdf(TppReport* ppRelatorio, const QString& caminho);

    // Writes the first NumeroTotalColunas fields (0: all) of the open dataset to a
    // one-sheet workbook at caminho, asking first when the file exists. Column widths grow
    // to the header and the values; a value whose text reads as a number or a date is
    // written as one. Throws Exception when NumeroTotalColunas is negative or above the
    // field count, or when the file cannot be written.
    void exportar_excel(TDataSet* Q_Registro, const QString& caminho, int NumeroTotalColunas);

    // Opens the export destination dialog (TF_RelatorioExportar) for one export of this
    // dataset ("Excel") or report ("PDF"), modally, and releases it when it closes. Both are
    // borrowed; NumeroTotalColunas is handed over and kept. Defined with the dialog.
    void exportar_relatorio(TDataSet* Q_Registro, TppReport* ppRelatorio, int NumeroTotalColunas);

    // The workbook kept between calls of exportar_excel2.
    TSpreadsheetWriter XLS;

    // Called by exportar_excel2 after the rows are in sheet 0 and before the file is
    // written, with the workbook and the dataset; a report dialog sets it to lay out its
    // own workbook. An exception it throws is a failure of the export. exportar_relatorio
    // hands it to the export dialog's engine.
    std::function<void(TSpreadsheetWriter&, TDataSet&)> WorkbookExtras;

    // Programs used by abrir_planilha; every new instance starts with DefaultOpeners().
    TSpreadsheetOpeners Openers;
    static TSpreadsheetOpeners& DefaultOpeners();

  private:
    void abrir_planilha(const QString& arquivo);
    void abrir_excel(const QString& arquivo);
    void abrir_openoffice(const QString& arquivo);
};
