/*
 * Runs an embedded Python script on a workbook, parses the JSON it prints and rebuilds that as
 * sheets and cells, which callers then look up by sheet name and zero-based position. The script
 * and readWorkbook must agree on the JSON keys: one renamed on a single side raises no error, it
 * just leaves the field at its default.
 */
#include "tests/support/Workbook.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace testsupport {

namespace {

// The order of the tests decides a cell's kind: dates come before numbers because a date is a
// number with a date format, and bool comes before int because Python's bool is a subclass of int.
// A blank sheet still reports one row and one column, hence the check that leaves its rows empty.
const char* kDumpScript = R"PY(
import sys, json, datetime, openpyxl
from openpyxl.utils.datetime import to_excel
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    empty = ws.max_row == 1 and ws.max_column == 1 and ws.cell(1, 1).value is None
    if not empty:
        for row in ws.iter_rows():
            r = []
            for c in row:
                v = c.value
                f = c.number_format
                if v is None:
                    r.append({"kind": "none", "format": f})
                elif c.is_date:
                    text = v.strftime("%d/%m/%Y %H:%M:%S") if isinstance(v, datetime.datetime) else ""
                    r.append({"kind": "date", "text": text, "number": float(to_excel(v)), "format": f})
                elif isinstance(v, bool):
                    r.append({"kind": "bool", "number": 1.0 if v else 0.0, "format": f})
                elif isinstance(v, (int, float)):
                    r.append({"kind": "number", "number": float(v), "format": f})
                else:
                    r.append({"kind": "text", "text": str(v), "format": f})
            rows.append(r)
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    outline = ws.sheet_properties.outlinePr
    out.append({"name": ws.title, "rows": rows, "widths": widths,
                "freeze": ws.freeze_panes or "", "filter": ws.auto_filter.ref or "",
                "summaryBelow": None if outline is None else outline.summaryBelow,
                "levels": [ws.row_dimensions[r].outline_level for r in range(1, ws.max_row + 1)]})
print(json.dumps(out))
)PY";

}  // namespace

QString WorkbookSheet::at(size_t row, size_t column) const {
    if (row >= rows.size() || column >= rows[row].size()) return QString();
    const WorkbookCell& c = rows[row][column];
    // Seventeen significant digits identify a double exactly, so 1000 reads "1000" but 0.1 reads
    // "0.10000000000000001".
    if (c.kind == QLatin1String("number")) return QString::number(c.number, 'g', 17);
    return c.text;
}

std::vector<WorkbookSheet> readWorkbook(const QString& file) {
    QProcess python;
    // No shell is involved, so a path with spaces needs no quoting; it reaches the script as
    // sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kDumpScript), file});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        // This failure does not stop the test, so callers should check for an empty result before
        // indexing it.
        ADD_FAILURE() << "cannot read workbook " << file.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput());
    std::vector<WorkbookSheet> sheets;
    for (const QJsonValue& s : doc.array()) {
        WorkbookSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        sheet.freeze = s[QStringLiteral("freeze")].toString();
        sheet.filter = s[QStringLiteral("filter")].toString();
        // A sheet without outline settings sends null, which leaves the optional unset and
        // distinct from false.
        if (s[QStringLiteral("summaryBelow")].isBool())
            sheet.summaryBelow = s[QStringLiteral("summaryBelow")].toBool();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            std::vector<WorkbookCell> row;
            for (const QJsonValue& c : r.toArray())
                row.push_back(WorkbookCell{c[QStringLiteral("kind")].toString(),
                                           c[QStringLiteral("text")].toString(),
                                           c[QStringLiteral("number")].toDouble(),
                                           c[QStringLiteral("format")].toString()});
            sheet.rows.push_back(row);
        }
        const QJsonObject widths = s[QStringLiteral("widths")].toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            sheet.widths[it.key()] = it.value().toDouble();
        // Entry 0 is row 1. A blank sheet still has one level, although its rows are empty.
        for (const QJsonValue& l : s[QStringLiteral("levels")].toArray())
            sheet.levels.push_back(l.toInt());
        sheets.push_back(sheet);
    }
    return sheets;
}

// The match is exact and case-sensitive. The pointer refers into the given vector, so that must
// outlive it and not be resized meanwhile.
const WorkbookSheet* findSheet(const std::vector<WorkbookSheet>& book, const QString& name) {
    for (const WorkbookSheet& s : book)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace testsupport
