// The export engines: dataset to xlsx, report to PDF, and opening a finished workbook.
#include "forms/C_Print_Form5_Export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/core/BesideFile.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"

// ---------------------------------------------------------------------------------------
// Message box with a caption

int MessageBoxCaption(const QString& text, const QString& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons) {
    return MessageDlgCaption(text, caption, type, buttons);
}

// ---------------------------------------------------------------------------------------
// Workbook

namespace {

// Excel counts days from 0/1/1900 and keeps a 29/02/1900 that never was; from 01/03/1900
// its serial numbers equal our day counts.
double excelSerial(TDateTime value) { return (value >= 1 && value < 61) ? value - 1 : value; }

// A text as a cell holds it: one longer than a cell takes (32,767 characters) is cut, and
// its end says so.
QString cellText(const QString& text) {
    // Counted in UTF-16 units, as QString sizes are.
    constexpr qsizetype kCellMax = 32767;  // Excel's limit, which the writer enforces
    static const QString mark = QStringLiteral(" [texto cortado]");
    if (text.size() <= kCellMax) return text;
    // The mark has 16 characters, so 32,751 characters of the text are kept and the result is
    // exactly 32,767 long.
    qsizetype keep = kCellMax - mark.size();
    // A high surrogate in the last kept place would be separated from its other half and leave an
    // invalid character; it is dropped, leaving 32,750 characters before the mark.
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + mark;
}

// Columns and rows count from 0, so the limits themselves are already outside: with 16,384 columns
// the last valid one is 16,383. The check runs before a sheet's vectors grow, so a wrong index
// cannot cause a huge allocation.
void checkCell(int col, int row) {
    if (col < 0 || col >= LXW_COL_MAX || row < 0 || row >= LXW_ROW_MAX)
        throw Exception(
            QStringLiteral("Célula fora da planilha: coluna %1, linha %2").arg(col).arg(row));
}

}  // namespace

// A workbook starts with one sheet. The setters only fill m_sheets in memory; Save later turns
// them into a file, so sheets and cells can be changed in any order until then.
TSpreadsheetWriter::TSpreadsheetWriter() {
    m_sheets.emplace_back();
    m_sheets.back().Name = QStringLiteral("Sheet1");
}

// The common check for the setters: an unknown sheet throws here, whereas the readers CellAt and
// ColumnWidth answer with a default.
TSpreadsheetWriter::Sheet& TSpreadsheetWriter::Sheets(int index) {
    if (index < 0 || index >= SheetCount())
        throw Exception(QStringLiteral("Planilha %1 inexistente").arg(index));
    return m_sheets[static_cast<size_t>(index)];
}

void TSpreadsheetWriter::Add() {
    // A default name not taken by a renamed sheet.
    QString name;
    bool taken = true;
    while (taken) {
        // The number advances on each try, so the loop ends at the first free name. If the counter
        // is at 2 and a sheet is called "sheet2", Sheet2 is refused and Sheet3 is taken. Case is
        // ignored because Excel treats such names as equal.
        name = QStringLiteral("Sheet%1").arg(m_nextSheetNumber++);
        taken = false;
        for (const Sheet& s : m_sheets)
            if (s.Name.compare(name, Qt::CaseInsensitive) == 0) taken = true;
    }
    m_sheets.emplace_back();
    m_sheets.back().Name = name;
}

void TSpreadsheetWriter::Insert(int index, const QString& name) {
    // An index equal to SheetCount() is allowed and appends. Inserting earlier shifts the later
    // sheets by one, so an index kept from before may then mean another sheet. The name is
    // validated only in Save.
    if (index < 0 || index > SheetCount())
        throw Exception(QStringLiteral("Planilha %1 inexistente").arg(index));
    Sheet sheet;
    sheet.Name = name;
    m_sheets.insert(m_sheets.begin() + index, std::move(sheet));
}

// Ignores case, like Add, and returns -1 when no sheet has the name.
int TSpreadsheetWriter::IndexOf(const QString& name) const {
    for (int i = 0; i < SheetCount(); ++i)
        if (m_sheets[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Assigning a fresh Sheet drops widths, formats, row levels and the other settings along with the
// cells; only the name survives.
void TSpreadsheetWriter::ClearSheet(int index) {
    Sheet& s = Sheets(index);
    const QString name = s.Name;
    s = Sheet();
    s.Name = name;
}

void TSpreadsheetWriter::SetName(int sheet, const QString& name) { Sheets(sheet).Name = name; }

// Grows the sheet just far enough to hold the cell and returns it for writing. Rows have their own
// lengths: writing column 4 of row 2 in a new sheet gives three rows, of which the last has five
// cells and the others none. The reference holds only until the row or the sheet grows again.
TSpreadsheetWriter::Cell& TSpreadsheetWriter::cell(int sheet, int col, int row) {
    checkCell(col, row);
    Sheet& s = Sheets(sheet);
    if (static_cast<int>(s.Rows.size()) <= row) s.Rows.resize(static_cast<size_t>(row) + 1);
    auto& cells = s.Rows[static_cast<size_t>(row)];
    if (static_cast<int>(cells.size()) <= col) cells.resize(static_cast<size_t>(col) + 1);
    return cells[static_cast<size_t>(col)];
}

// Changes the link alone and keeps the cell's content. Call it after SetText, which replaces the
// whole cell and so clears the link. Save writes links only for text cells.
void TSpreadsheetWriter::SetLink(int sheet, int col, int row, const QString& target) {
    cell(sheet, col, row).Link = target;
}

void TSpreadsheetWriter::SetText(int sheet, int col, int row, const QString& text) {
    cell(sheet, col, row) = Cell{CellKind::Text, text, 0, {}};
}

void TSpreadsheetWriter::SetNumber(int sheet, int col, int row, double value) {
    cell(sheet, col, row) = Cell{CellKind::Number, {}, value, {}};
}

// Stored as a double, which holds any 32-bit integer exactly; the kind still tells a reader of
// CellAt that it was an integer.
void TSpreadsheetWriter::SetInteger(int sheet, int col, int row, int value) {
    cell(sheet, col, row) = Cell{CellKind::Integer, {}, static_cast<double>(value), {}};
}

// Keeps the value as given. The shift to Excel's day count is made only in Save, so CellAt returns
// the original date.
void TSpreadsheetWriter::SetDateTime(int sheet, int col, int row, TDateTime value) {
    cell(sheet, col, row) = Cell{CellKind::DateTime, {}, value, {}};
}

// Never grows the sheet and never throws: a sheet, row or column outside the stored data gives the
// one shared empty cell.
const TSpreadsheetWriter::Cell& TSpreadsheetWriter::CellAt(int sheet, int col, int row) const {
    static const Cell empty;
    if (sheet < 0 || sheet >= SheetCount()) return empty;
    const Sheet& s = m_sheets[static_cast<size_t>(sheet)];
    if (row < 0 || row >= static_cast<int>(s.Rows.size())) return empty;
    const auto& cells = s.Rows[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int>(cells.size())) return empty;
    return cells[static_cast<size_t>(col)];
}

double TSpreadsheetWriter::ColumnWidth(int sheet, int col) const {
    if (sheet < 0 || sheet >= SheetCount()) return DefaultColumnWidth;
    const Sheet& s = m_sheets[static_cast<size_t>(sheet)];
    if (col < 0 || col >= static_cast<int>(s.ColumnWidths.size())) return DefaultColumnWidth;
    const double w = s.ColumnWidths[static_cast<size_t>(col)];
    // Zero marks a column whose width was never set, which happens when SetColumnWidth filled a
    // gap before a later column.
    return w > 0 ? w : DefaultColumnWidth;
}

void TSpreadsheetWriter::SetColumnWidth(int sheet, int col, double width) {
    // Only the column matters here; row 0 is passed because it is within range.
    checkCell(col, 0);
    Sheet& s = Sheets(sheet);
    // Columns skipped over get 0, meaning not set: giving column 3 a width of 20 in a new sheet
    // stores 0, 0, 0, 20, and Save leaves the first three alone.
    if (static_cast<int>(s.ColumnWidths.size()) <= col)
        s.ColumnWidths.resize(static_cast<size_t>(col) + 1, 0);
    s.ColumnWidths[static_cast<size_t>(col)] = width;
}

void TSpreadsheetWriter::SetRowLevel(int sheet, int row, int level) {
    checkCell(0, row);
    // Excel allows seven outline levels; 0 means the row is in no group and Save skips it.
    if (level < 0 || level > 7)
        throw Exception(QStringLiteral("Nível de agrupamento inválido: %1").arg(level));
    Sheet& s = Sheets(sheet);
    if (static_cast<int>(s.RowLevels.size()) <= row)
        s.RowLevels.resize(static_cast<size_t>(row) + 1, 0);
    s.RowLevels[static_cast<size_t>(row)] = level;
}

// The format is used by Save for number and integer cells of the column. Dates have their own
// formats, and an empty format means the default one.
void TSpreadsheetWriter::SetColumnFormat(int sheet, int col, const QString& format) {
    checkCell(col, 0);
    Sheet& s = Sheets(sheet);
    if (static_cast<int>(s.ColumnFormats.size()) <= col)
        s.ColumnFormats.resize(static_cast<size_t>(col) + 1);
    s.ColumnFormats[static_cast<size_t>(col)] = format;
}

namespace {}  // namespace

// Builds the whole workbook anew from m_sheets and changes none of them, so it may be called again
// after further edits. Any failure throws EWriteError, except a missing Filename, which throws
// Exception before anything is created.
void TSpreadsheetWriter::Save() const {
    if (Filename.isEmpty())
        throw Exception(QStringLiteral("Nome do arquivo da planilha não informado"));
    // The workbook is written beside the target and renamed over it when complete: a
    // failure or a kill leaves the old file as it was.
    TBesideFile tmp(Filename);
    // The library gathers the workbook under the temporary name; the finished file is produced by
    // workbook_close.
    lxw_workbook* wb = workbook_new(tmp.name().constData());
    if (!wb) throw EWriteError(Filename, QString::fromUtf8(std::strerror(ENOMEM)));
    // Abandons the workbook (no file is written) and reports the failure.
    auto fail = [&](const QString& what, lxw_error error) {
        // Needed before the throw, since nothing else would free the workbook on this path. It
        // must not be used after workbook_close, which frees it too.
        lxw_workbook_free(wb);
        throw EWriteError(
            Filename, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))));
    };

    // Formats belong to the workbook and are freed with it, so the pointers kept here and in
    // numberFormats are never deleted by hand.
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format* dateTimeFormat = workbook_add_format(wb);
    format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm:ss");
    // One format object per number format code used by a column.
    std::map<QString, lxw_format*> numberFormats;
    auto numberFormat = [&](const Sheet& sheet, size_t col) -> lxw_format* {
        if (col >= sheet.ColumnFormats.size() || sheet.ColumnFormats[col].isEmpty()) return nullptr;
        // A reference to the map's entry, which starts as null: the first use creates the format
        // and stores it through f, and later columns with the same code share it, also on other
        // sheets.
        lxw_format*& f = numberFormats[sheet.ColumnFormats[col]];
        if (!f) {
            f = workbook_add_format(wb);
            format_set_num_format(f, sheet.ColumnFormats[col].toUtf8().constData());
        }
        return f;
    };

    for (const Sheet& sheet : m_sheets) {
        const QByteArray name = sheet.Name.toUtf8();
        // Validated separately because workbook_add_worksheet only returns null on a bad name,
        // while this call gives the reason to report.
        lxw_error nameError = workbook_validate_sheet_name(wb, name.constData());
        if (nameError != LXW_NO_ERROR)
            fail(QStringLiteral("Nome de planilha inválido \"%1\"").arg(sheet.Name), nameError);
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws)
            fail(QStringLiteral("Nome de planilha inválido \"%1\"").arg(sheet.Name),
                 LXW_ERROR_MEMORY_MALLOC_FAILED);

        for (size_t c = 0; c < sheet.ColumnWidths.size(); ++c) {
            // No width was set, so the column keeps the default.
            if (sheet.ColumnWidths[c] <= 0) continue;
            const auto col = static_cast<lxw_col_t>(c);
            lxw_error e = worksheet_set_column(ws, col, col, sheet.ColumnWidths[c], nullptr);
            if (e != LXW_NO_ERROR)
                fail(QStringLiteral("Erro ao definir a largura da coluna %1").arg(c), e);
        }
        for (size_t r = 0; r < sheet.Rows.size(); ++r) {
            const auto& cells = sheet.Rows[r];
            for (size_t c = 0; c < cells.size(); ++c) {
                const Cell& cell = cells[c];
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                lxw_error e = LXW_NO_ERROR;
                switch (cell.Kind) {
                    case CellKind::Empty:
                        break;
                    case CellKind::Text: {
                        // Cut before the conversion, because the limit counts characters while the
                        // UTF-8 form may have more bytes.
                        const QByteArray text = cellText(cell.Text).toUtf8();
                        if (!cell.Link.isEmpty()) {
                            const QByteArray link = cell.Link.toUtf8();
                            // The cell shows the text and leads to the link; the two may differ.
                            e = worksheet_write_url_opt(ws, row, col, link.constData(), nullptr,
                                                        text.constData(), nullptr);
                        } else {
                            e = worksheet_write_string(ws, row, col, text.constData(), nullptr);
                        }
                        break;
                    }
                    case CellKind::Number:
                    case CellKind::Integer:
                        // Both kinds are written alike, since a worksheet cell has a single number
                        // type.
                        e = worksheet_write_number(ws, row, col, cell.Number,
                                                   numberFormat(sheet, c));
                        break;
                    case CellKind::DateTime: {
                        // Any fraction of a day counts as a time: 45000.5 is written with date and
                        // time, 45000 with the date only. A date and time at exactly midnight
                        // therefore shows as a date. excelSerial moves whole days and leaves the
                        // fraction.
                        const bool hasTime = cell.Number != std::floor(cell.Number);
                        e = worksheet_write_number(ws, row, col, excelSerial(cell.Number),
                                                   hasTime ? dateTimeFormat : dateFormat);
                        break;
                    }
                }
                if (e != LXW_NO_ERROR)
                    fail(QStringLiteral(
                             "Erro ao gravar a célula (linha %1, coluna %2) da planilha \"%3\"")
                             .arg(r + 1)
                             .arg(c + 1)
                             .arg(sheet.Name),
                         e);
            }
        }
        // Outline, frozen rows and filter.
        for (size_t r = 0; r < sheet.RowLevels.size(); ++r) {
            // Level 0 is a row without a group, including the rows that SetRowLevel filled in on
            // the way to a later one.
            if (sheet.RowLevels[r] == 0) continue;
            // The braces zero the other options, so grouped rows start neither hidden nor
            // collapsed.
            lxw_row_col_options options{};
            options.level = static_cast<uint8_t>(sheet.RowLevels[r]);
            lxw_error e = worksheet_set_row_opt(ws, static_cast<lxw_row_t>(r), LXW_DEF_ROW_HEIGHT,
                                                nullptr, &options);
            if (e != LXW_NO_ERROR) fail(QStringLiteral("Erro ao agrupar a linha %1").arg(r + 1), e);
        }
        // The second argument turns off symbols below the details, which tells Excel that the
        // summary row stands above its group.
        if (sheet.SummaryRowsAbove)
            worksheet_outline_settings(ws, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
        // The value is a count: 1 keeps row 0 in view, and the column argument 0 freezes no
        // column.
        if (sheet.FrozenRows > 0)
            worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.FrozenRows), 0);
        if (sheet.AutoFilter && !sheet.Rows.empty()) {
            // Despite its name a count, the length of the longest row. With rows of 3 and 5 cells
            // it is 5 and the filter covers columns 0 to 4, with row 0 as the headings.
            size_t lastCol = 0;
            for (const auto& cells : sheet.Rows) lastCol = std::max(lastCol, cells.size());
            // When no row has a cell, the subtraction below would wrap round from 0, so the filter
            // is left out.
            if (lastCol > 0) {
                lxw_error e =
                    worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(sheet.Rows.size() - 1),
                                         static_cast<lxw_col_t>(lastCol - 1));
                if (e != LXW_NO_ERROR)
                    fail(QStringLiteral("Erro ao definir o filtro da planilha \"%1\"")
                             .arg(sheet.Name),
                         e);
            }
        }
    }
    // Cleared so that a value left by an earlier call is not reported as the cause of a failed
    // close.
    errno = 0;
    const lxw_error closed = workbook_close(wb);  // frees the workbook whatever the result
    if (closed != LXW_NO_ERROR) {
        // Copied at once, because the calls that build the message may change errno. When it is 0
        // the library's own error text is used.
        const int err = errno;
        throw EWriteError(Filename, err ? QString::fromUtf8(std::strerror(err))
                                        : QString::fromUtf8(lxw_strerror(closed)));
    }
    // Reached only after a successful close, so an incomplete workbook never replaces the target.
    tmp.commit();
}

// ---------------------------------------------------------------------------------------
// Engines

namespace {

const QString kConcluido = QStringLiteral(".:: Processo Concluído ::.");
const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");

// A new file needs no question. For an existing one, any answer but Yes, including closing the
// box, refuses.
bool askOverwrite(const QString& caminho) {
    if (!QFileInfo::exists(caminho)) return true;
    return MessageDlg(
               QStringLiteral(
                   "O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?"),
               mtWarning, mbYes | mbNo) == mrYes;
}

// Runs COMMAND with the file as its last argument, without a shell of the user's making,
// and waits up to WAITMS for its result: an exit code other than 0 (xdg-open's 3 when no
// desktop can open the file, a missing program's 127) throws, as does a program that
// cannot start or an empty command. A program still running after WAITMS has started
// and is left running, detached from the module.
void startOpener(const QStringList& command, const QString& arquivo, int waitMs) {
    if (command.isEmpty() || command.first().isEmpty())
        throw Exception(QStringLiteral("Nenhum programa configurado para abrir a planilha"));
    // The directory is removed when the function returns. A program that outlives the wait then
    // finds nowhere to write its status; the script's 2>/dev/null keeps that silent.
    QTemporaryDir statusDir;
    if (!statusDir.isValid())
        throw Exception(QStringLiteral("Não foi possível iniciar %1").arg(command.first()));
    // Passed right after the script, so the shell sees it as $0, while the command and the file
    // become "$@".
    const QString status = statusDir.filePath(QStringLiteral("status"));
    // The command and the file arrive as positional arguments, never as script text; an
    // absolute path, so that a name beginning with "-" never reads as an option.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // With xdg-open as the command, the shell runs xdg-open with the file's absolute path, keeps
    // its exit code in s, writes it to status.part and renames that to status. The rename matters:
    // the loop below looks for status and so finds it only when the code is completely written.
    process.setArguments(QStringList{QStringLiteral("-c"),
                                     QStringLiteral("\"$@\"; s=$?; { echo \"$s\" > \"$0.part\" "
                                                    "&& mv \"$0.part\" \"$0\"; } 2>/dev/null"),
                                     status} +
                         command + QStringList{QFileInfo(arquivo).absoluteFilePath()});
    // The program may outlive this call, so it gets none of the module's own streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Fails only when the shell itself cannot start; a missing program shows up later as exit code
    // 127 in the status file.
    if (!process.startDetached())
        throw Exception(QStringLiteral("Não foi possível iniciar %1").arg(command.first()));
    QDeadlineTimer deadline(waitMs);
    while (!QFileInfo::exists(status) && !deadline.hasExpired()) {
        // Keeps windows repainting during the wait but holds back keys and clicks, so the user
        // cannot start a second action in the middle of this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        // Without the pause the loop would spin at full speed whenever no event is pending.
        QThread::msleep(20);
    }
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly)) return;  // still running: it started
    const int code = QString::fromLatin1(file.readAll()).trimmed().toInt();
    if (code != 0)
        throw Exception(
            QStringLiteral("%1 terminou com o código %2").arg(command.first()).arg(code));
}

// Sets the wait cursor for its lifetime when there is a GUI application.
class WaitCursor {
  public:
    // The cast gives null for a console application or none at all. The answer is kept in m_set so
    // that the destructor restores a cursor exactly when one was set.
    WaitCursor() : m_set(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_set) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (m_set) QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take an outer override off the stack.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool m_set;
};

}  // namespace

// One set for the whole process, created on first use and returned by reference, so a caller can
// change the defaults.
TSpreadsheetOpeners& TPrintExportEngines::DefaultOpeners() {
    static TSpreadsheetOpeners openers;
    return openers;
}

// Openers starts from the shared defaults; abrir_excel and abrir_openoffice read it at each call.
TPrintExportEngines::TPrintExportEngines() : Openers(DefaultOpeners()) {}

TPrintExportEngines::~TPrintExportEngines() = default;

// Exports every field of the dataset to XLS and offers to open the result. Unlike exportar_excel,
// it reports failures in a message instead of passing them to the caller, and it does not ask
// before replacing a file. XLS is a member and still holds the workbook afterwards.
void TPrintExportEngines::exportar_excel2(TDataSet* Q_Registro, const QString& caminho) {
    try {
        // Thrown inside the try, so it reaches the user as a message like other failures.
        if (!Q_Registro) throw Exception(QStringLiteral("Nenhum conjunto de dados para exportar"));
        // A new workbook for every export: the data sheet and the sheets the caller adds,
        // never an empty sheet of the writer's or one left from an earlier export.
        XLS = TSpreadsheetWriter();
        // Set after the line above, which replaces the whole writer and with it any earlier file
        // name.
        XLS.Filename = caminho;
        XLS.SetName(0, QStringLiteral("Relatório"));

        Q_Registro->First();
        const int fields = Q_Registro->FieldCount();
        // Row 0 takes the field names, also when the dataset has no records.
        for (int c = 0; c < fields; ++c) XLS.SetText(0, c, 0, Q_Registro->Fields(c).FieldName());

        int r = 0;
        while (!Q_Registro->Eof()) {
            // Incremented before use, so the first record goes to row 1, below the headings.
            ++r;
            for (int c = 0; c < fields; ++c) {
                TField& field = Q_Registro->Fields(c);
                // The field's type chooses the cell kind, so numbers and dates can be calculated
                // with and sorted in the worksheet.
                switch (field.DataType()) {
                    case TFieldType::ftFloat:
                        XLS.SetNumber(0, c, r, field.AsFloat());
                        break;
                    case TFieldType::ftInteger:
                        XLS.SetInteger(0, c, r, field.AsInteger());
                        break;
                    case TFieldType::ftDateTime:
                        XLS.SetDateTime(0, c, r, field.AsDateTime());
                        break;
                    default:
                        XLS.SetText(0, c, r, field.AsString());
                        break;
                }
            }
            Q_Registro->Next();
        }
        // Runs after the last record and before Save, so what the caller adds still gets into the
        // file. The dataset then stands at its end; a hook that reads it must reposition it.
        if (WorkbookExtras) WorkbookExtras(XLS, *Q_Registro);

        XLS.Save();

        // Asked only once the file is saved. abrir_planilha shows its own message when no program
        // opens the file, so that case is not reported as a failed export.
        if (MessageBoxCaption(
                QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?"), kConcluido,
                mtConfirmation, mbYes | mbNo) == mrYes)
            abrir_planilha(XLS.Filename);
    } catch (const EWriteError& e) {
        // The file itself could not be written: say so, with the file and the reason.
        MessageDlg(QStringLiteral("Erro ao Gerar Arquivo! ") + e.Message(), mtInformation, mbOK);
    } catch (const std::exception& e) {
        // Another known reason (the data could not be read): the reason, with the file.
        MessageDlg(QStringLiteral("Erro ao Gerar Arquivo! Não foi possível gravar o arquivo "
                                  "\"%1\": %2")
                       .arg(caminho, QString::fromUtf8(e.what())),
                   mtInformation, mbOK);
    } catch (...) {
        // Reached only by a thrown value that is not a std::exception, which offers no text to
        // show.
        MessageDlg(QStringLiteral(
                       "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                       "Office ou OpenOffice."),
                   mtInformation, mbOK);
    }
}

// Errors go to the caller; the success message appears only when Print has returned. The checks
// come before the question, so the user is not asked about an export that cannot start.
void TPrintExportEngines::exportar_pdf(TppReport* ppRelatorio, const QString& caminho) {
    if (!ppRelatorio) throw Exception(QStringLiteral("Nenhum relatório para exportar"));
    ResolveWriteTarget(caminho);  // a device, FIFO or folder is refused before the question
    // A refusal ends the export without a message, and the existing file is untouched.
    if (!askOverwrite(caminho)) return;
    // Print takes no target of its own, so the device and the path must be set first.
    ppRelatorio->SetDevicePDFFile(caminho);
    ppRelatorio->Print();
    MessageDlg(QStringLiteral("Relatório exportado com sucesso"), mtInformation, mbOK);
}

// Exports the first NumeroTotalColunas fields, or all of them for 0, to a local workbook, sizing
// the columns as it reads. It leaves XLS alone, does not call WorkbookExtras and lets errors
// through to the caller.
void TPrintExportEngines::exportar_excel(TDataSet* Q_Registro, const QString& caminho,
                                         int NumeroTotalColunas) {
    if (!Q_Registro) throw Exception(QStringLiteral("Nenhum conjunto de dados para exportar"));
    // With 5 fields, 0 to 5 is accepted; 6 would read past the last field.
    if (NumeroTotalColunas < 0 || NumeroTotalColunas > Q_Registro->FieldCount())
        throw Exception(
            QStringLiteral("Número de colunas inválido: %1 (o conjunto de dados tem %2)")
                .arg(NumeroTotalColunas)
                .arg(Q_Registro->FieldCount()));
    ResolveWriteTarget(caminho);
    if (!askOverwrite(caminho)) return;

    TSpreadsheetWriter book;  // a new workbook of one worksheet
    if (NumeroTotalColunas == 0) NumeroTotalColunas = Q_Registro->FieldCount();
    {
        // The block limits the wait cursor to the reading of the data: it is restored before Save
        // and the message, and also when a read throws.
        WaitCursor wait;
        Q_Registro->First();
        // Both the record number and its worksheet row, since row 0 is kept for the headings.
        int n = 1;
        while (!Q_Registro->Eof()) {
            for (int k = 1; k <= NumeroTotalColunas; ++k) {
                TField& field = Q_Registro->Fields(k - 1);
                const int col = k - 1;
                // The headings are written along with the first record, so a dataset without
                // records gives a sheet without them.
                if (n == 1) {
                    const QString name = field.FieldName();
                    // The column grows only when the name does not fit: at a width of 9, a name of
                    // 12 characters sets 15.
                    if (book.ColumnWidth(0, col) < name.size())
                        book.SetColumnWidth(0, col, name.size() + 3);
                    book.SetText(0, col, 0, name);
                }
                const QString text = field.AsString();
                // Widths only ever grow. At a width of 20, a text of 25 characters sets 35, and a
                // later one of 30 leaves it so. The margin of 10 also saves frequent small steps.
                if (!field.IsNull() && book.ColumnWidth(0, col) < text.size())
                    book.SetColumnWidth(0, col, text.size() + 10);
                // The field's type decides the cell: a text that reads as a number or a
                // date (a classification "1.10", an amount "1.234") stays text.
                if (field.IsNull())
                    book.SetText(0, col, n, text);
                else if (field.DataType() == TFieldType::ftFloat ||
                         field.DataType() == TFieldType::ftInteger)
                    book.SetNumber(0, col, n, field.AsFloat());
                else if (field.DataType() == TFieldType::ftDateTime)
                    book.SetDateTime(0, col, n, field.AsDateTime());
                else
                    book.SetText(0, col, n, text);
            }
            ++n;
            Q_Registro->Next();
        }
    }
    book.Filename = caminho;
    // A failure throws from here, so the success message below is not shown.
    book.Save();
    MessageDlg(QStringLiteral("Relatório exportado com sucesso"), mtInformation, mbOK);
}

// Tries Excel first, then OpenOffice, and warns only when both fail, so a std::exception from
// either never reaches the caller. Each attempt may wait up to Openers.WaitMs.
void TPrintExportEngines::abrir_planilha(const QString& arquivo) {
    try {
        abrir_excel(arquivo);
    } catch (const std::exception&) {
        try {
            // Reached when the first program could not start or ended with a code other than 0.
            abrir_openoffice(arquivo);
        } catch (const std::exception&) {
            MessageBoxCaption(
                QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"
                               "Verifique se algum destes softwares estão instalado!"),
                kAdvertencia, mtWarning, mbOK);
        }
    }
}

// Throws when the program fails within the wait. One still running when the wait ends counts as
// opened, so abrir_planilha then does not try the second program.
void TPrintExportEngines::abrir_excel(const QString& arquivo) {
    startOpener(Openers.Excel, arquivo, Openers.WaitMs);
}

// Follows the same rules as abrir_excel with the other command; here a failure leads
// abrir_planilha to its warning.
void TPrintExportEngines::abrir_openoffice(const QString& arquivo) {
    startOpener(Openers.OpenOffice, arquivo, Openers.WaitMs);
}
