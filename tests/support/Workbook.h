// A workbook read back as another program reads it (python3 and openpyxl): every sheet with
// its cells (kind, value, number format), its custom column widths, frozen pane, filter,
// outline settings and each row's outline level.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace testsupport {

struct WorkbookCell {
    QString kind;       // "none", "text", "number", "bool" or "date"
    QString text;       // text cells; dates as "dd/mm/yyyy hh:mm:ss" (empty for serial 0)
    double number = 0;  // numbers (true is 1); dates as their serial number
    QString format;     // the number format, "General" unless one was set
};

struct WorkbookSheet {
    QString name;
    std::vector<std::vector<WorkbookCell>> rows;  // empty for a sheet without cells
    std::map<QString, double> widths;             // column letter -> width, custom widths only
    QString freeze;                               // top-left cell of the scrolling part, or ""
    QString filter;                               // the filter's range, or ""
    std::optional<bool> summaryBelow;             // the outline's setting, when written
    std::vector<int> levels;                      // each row's outline level, from row 1

    // The text of a text cell, or the number of a number cell written out; "" otherwise.
    QString at(size_t row, size_t column) const;
};

// Every sheet of FILE; fails the test (and returns nothing) when the file is no workbook.
std::vector<WorkbookSheet> readWorkbook(const QString& file);

// The sheet named NAME of a workbook read back, or nullptr.
const WorkbookSheet* findSheet(const std::vector<WorkbookSheet>& book, const QString& name);

}  // namespace testsupport
