// Data-aware views over TDataSource: the lazily-fetching table model, the data grid and the
// lookup combo box.
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>

#include "platform/ui/Application.h"
#include "platform/ui/Localizer.h"

// ---------------------------------------------------------------------------------------
// TDataSetModel

TDataSetModel::TDataSetModel(TDataSource* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_alive(std::make_shared<bool>(true)) {
    // A null source is allowed: dataSet() then gives null and the model stays without rows.
    if (m_source) {
        // The data source may outlive the model or die first: the listener checks a token
        // instead of being removed, so neither order touches a dead object.
        std::weak_ptr<bool> alive = m_alive;
        // The weak pointer expires together with m_alive, so a late event finds no token and never
        // reaches this.
        m_listener = m_source->AddListener([this, alive](TDataEvent e) {
            if (alive.lock()) onDataEvent(e);
        });
    }
    // A dataset that is already open gets its columns and rows here, without waiting for an event.
    Reset();
}

TDataSetModel::~TDataSetModel() { *m_alive = false; }

// Asked of the source at each call instead of being cached, so callers must check for null every
// time.
TDataSet* TDataSetModel::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void TDataSetModel::SetFieldNames(const QStringList& names) {
    m_names = names;
    Reset();
}

void TDataSetModel::SetTitles(const QStringList& titles) {
    m_titles = titles;
    if (!m_fields.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_fields.size()) - 1);
}

// Prefers the dataset's own field name; a column with no field (closed dataset or unknown name)
// falls back to the name given in SetFieldNames. An out-of-range column gives an empty string.
QString TDataSetModel::FieldNameAt(int column) const {
    TDataSet* ds = dataSet();
    if (column < 0 || column >= static_cast<int>(m_fields.size())) {
        return column >= 0 && column < m_names.size() ? m_names.at(column) : QString();
    }
    const int f = m_fields[column];
    if (ds && f >= 0 && f < ds->FieldCount()) return ds->Fields(f).FieldName();
    return column < m_names.size() ? m_names.at(column) : QString();
}

int TDataSetModel::FieldIndexAt(int column) const {
    return column >= 0 && column < static_cast<int>(m_fields.size()) ? m_fields[column] : -1;
}

// Rebuilds the map from column to field index. With no names given, the visible fields are taken
// in order: of fields 0, 1 and 2 with 1 invisible, m_fields is {0, 2}, so column 1 shows field 2.
void TDataSetModel::Reset() {
    beginResetModel();
    m_fields.clear();
    m_rows = 0;
    TDataSet* ds = dataSet();
    if (ds && ds->Active()) {
        if (m_names.isEmpty()) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i).Visible) m_fields.push_back(i);
        } else {
            for (const QString& name : m_names) {
                TField* f = ds->FindField(name);
                // An unknown name keeps its place as -1, which data() shows as empty cells.
                // Dropping it would shift the later columns away from their titles and names.
                m_fields.push_back(f ? f->Index() : -1);
            }
        }
        m_rows = ds->FetchedCount();
    } else {
        // Closed: the columns stay as named, with no rows.
        for (int i = 0; i < m_names.size(); ++i) m_fields.push_back(-1);
    }
    endResetModel();
}

// m_rows is the count announced to the views, not FetchedCount(). The dataset may have read
// further; the difference is announced by exposeFetched, because a model's row count may change
// only between its begin and end calls.
int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

// Rows past m_rows are refused even if the dataset already holds them, to agree with rowCount. The
// row is the zero-based position among the fetched records, while RecNo counts from 1.
QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active() || !index.isValid() || index.row() >= m_rows) return {};
    const int f = FieldIndexAt(index.column());
    if (f < 0 || f >= ds->FieldCount()) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const QVariant v = ds->ValueAt(index.row(), f);
            const TField& field = ds->Fields(f);
            // Only non-null float values take the field's DisplayFormat; everything else goes
            // through VarToStr. EditRole below returns the value unformatted.
            if (!field.DisplayFormat.isEmpty() && field.DataType() == TFieldType::ftFloat &&
                v.isValid() && !v.isNull())
                return FormatFloat(field.DisplayFormat, v.toDouble());
            return VarToStr(v);
        }
        case Qt::EditRole:
            return ds->ValueAt(index.row(), f);
        case Qt::TextAlignmentRole: {
            const TFieldType t = ds->Fields(f).DataType();
            if (t == TFieldType::ftFloat || t == TFieldType::ftInteger)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
        default:
            return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Vertical) return {};
    // An empty or absent title falls back to the field name, so a title list may be shorter than
    // the column list.
    if (section < m_titles.size() && !m_titles.at(section).isEmpty()) return m_titles.at(section);
    return FieldNameAt(section);
}

// There is more to show in two cases: the dataset has read rows the model has not announced yet,
// or it has not reached its end.
bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid()) return false;
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active()) return false;
    return m_rows < ds->FetchedCount() || !ds->FetchedAll();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active()) return;
    // Reads only when every row already fetched is announced. With m_rows 100 and 150 rows
    // fetched, this call reads nothing and just announces rows 100 to 149.
    if (m_rows >= ds->FetchedCount() && !ds->FetchedAll()) {
        // A database error while reading goes to the handler; the rows read so far stay.
        Guard([&] { ds->FetchMore(RowsPerFetch); });
    }
    // Runs after a failed read too, so rows that arrived before the error are still announced.
    exposeFetched();
}

void TDataSetModel::exposeFetched() {
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active()) return;
    const int fetched = ds->FetchedCount();
    if (fetched > m_rows) {
        beginInsertRows({}, m_rows, fetched - 1);
        m_rows = fetched;
        endInsertRows();
    }
}

// Brings the model up to date first and reports the current row last. The order matters:
// followDataSet ignores a row at or beyond rowCount, so a record just fetched must be announced
// before the view can move to it.
void TDataSetModel::onDataEvent(TDataEvent event) {
    TDataSet* ds = dataSet();
    switch (event) {
        case TDataEvent::deOpen:
        case TDataEvent::deClose:
            Reset();
            break;
        case TDataEvent::deMove:
            exposeFetched();
            break;
        case TDataEvent::deChange:
            exposeFetched();
            if (m_rows > 0 && !m_fields.empty())
                emit dataChanged(index(0, 0),
                                 index(m_rows - 1, static_cast<int>(m_fields.size()) - 1));
            break;
    }
    // RecNo counts from 1 and model rows from 0, so record 1 is reported as row 0. A closed or
    // empty dataset reports -1, which followDataSet ignores.
    if (event != TDataEvent::deClose && ds && ds->Active() && !ds->IsEmpty())
        emit currentRowChanged(ds->RecNo() - 1);
    else
        emit currentRowChanged(-1);
}

// ---------------------------------------------------------------------------------------
// The "no data" line

namespace {

// A label over the top of the viewport, shown while the model has no rows.
class NoDataLine : public QLabel {
  public:
    // Being a child of the viewport, the label is deleted with it and needs no other owner.
    explicit NoDataLine(QAbstractItemView* view) : QLabel(view->viewport()), m_view(view) {
        setObjectName(QStringLiteral("NoDataText"));
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Clicks pass through the label to the viewport underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setForegroundRole(QPalette::PlaceholderText);
        // A child widget does not follow its parent's size by itself; the filter sees the
        // viewport's resizes and lets Update stretch the label to the new width.
        view->viewport()->installEventFilter(this);
        Update();
    }
    void Watch(QAbstractItemModel* model) {
        if (!model) return;
        // These signals cover the ways the row count can become zero or stop being zero, so the
        // label needs no polling.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Update(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Update(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Update(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Update(); });
    }
    void Update() {
        QAbstractItemModel* model = m_view->model();
        const bool empty = !model || model->rowCount() == 0;
        if (empty) {
            setText(BuiltInText(TBuiltInText::GridNoDataText));
            setGeometry(0, 8, parentWidget()->width(), fontMetrics().height() + 2);
        }
        setVisible(empty);
    }

  protected:
    // Only observes: the event is passed on, and the viewport still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) Update();
        return QLabel::eventFilter(watched, event);
    }

  private:
    QAbstractItemView* m_view;
};

}  // namespace

// The object name marks a view that already has its line, so a second call does nothing. Only the
// model set at the time of the call is watched, so give the view its model first.
void ShowNoDataText(QAbstractItemView* view) {
    if (!view || view->viewport()->findChild<QLabel*>(QStringLiteral("NoDataText"))) return;
    auto* line = new NoDataLine(view);
    line->Watch(view->model());
}

// ---------------------------------------------------------------------------------------
// TDBGrid

struct TDBGrid::Impl {
    TDataSource* source = nullptr;
    // A child of the grid; SetDataSource replaces and deletes it.
    TDataSetModel* model = nullptr;
    std::deque<TColumn> columns;  // references handed out stay valid
    // True until the first AddColumn. While true, applyColumns rebuilds the columns from the model
    // at every reset, so changes made to a TColumn do not last beyond it.
    bool autoColumns = true;
    // Set while one side moves the other, so that followDataSet and currentChanged do not call
    // each other in a circle.
    bool syncing = false;       // moving the view to follow the dataset
    std::map<int, int> fitted;  // text columns sized to their rows: column, width set
};

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), d(std::make_unique<Impl>()) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control instead of walking through the cells.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // The logical index is the model's column, so the right TColumn is found even if the header
    // shows its sections in another order.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!OnTitleClick || logical < 0 || logical >= ColumnCount()) return;
        Guard([&] { OnTitleClick(Columns(logical)); });
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (OnDblClick) Guard([this] { OnDblClick(); });
    });
}

// Defaulted here, where Impl is a complete type, as the smart pointer needs in order to delete it.
TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* source) {
    d->source = source;
    auto* old = d->model;
    d->model = source ? new TDataSetModel(source, this) : nullptr;
    // The view switches to the new model before the old one is deleted, so it never holds a dead
    // model. A null source leaves the grid with no model.
    setModel(d->model);
    delete old;
    if (!d->model) return;
    connect(d->model, &QAbstractItemModel::modelReset, this, [this] { applyColumns(); });
    connect(d->model, &QAbstractItemModel::rowsInserted, this, [this] { fitTextColumns(); });
    connect(d->model, &TDataSetModel::currentRowChanged, this,
            [this](int row) { followDataSet(row); });
    // The new model did its first reset in its constructor, before the connections above existed,
    // so the columns are applied by hand once.
    applyColumns();
}

TDataSource* TDBGrid::DataSource() const { return d->source; }
TDataSetModel* TDBGrid::Model() const { return d->model; }

TColumn& TDBGrid::AddColumn(const QString& fieldName, const QString& title, int width) {
    // The first explicit column discards the automatic ones; from then on the grid shows only
    // added columns.
    if (d->autoColumns) {
        d->columns.clear();
        d->autoColumns = false;
    }
    TColumn c;
    c.Grid = this;
    c.FieldName = fieldName;
    c.Title = title;
    c.Width = width;
    // The position in the list is also the model's column number, because the names are passed to
    // the model in the same order.
    c.Index = static_cast<int>(d->columns.size());
    d->columns.push_back(c);
    if (d->model) {
        QStringList names, titles;
        for (const TColumn& col : d->columns) {
            names << col.FieldName;
            titles << col.Title;
        }
        d->model->SetTitles(titles);
        // The chain is Reset, modelReset, then applyColumns, so the new column's width is set
        // before AddColumn returns.
        d->model->SetFieldNames(names);  // resets, which applies the columns
    }
    return d->columns.back();
}

int TDBGrid::ColumnCount() const { return static_cast<int>(d->columns.size()); }

// An index out of range throws std::out_of_range.
TColumn& TDBGrid::Columns(int i) { return d->columns.at(i); }

int TDBGrid::SelectedIndex() const {
    const QModelIndex c = currentIndex();
    return c.isValid() ? c.column() : 0;
}

// Keeps the current row, or takes row 0 when there is none, and changes the column. An unknown
// column or an empty grid is ignored.
void TDBGrid::SetSelectedIndex(int column) {
    if (!d->model || column < 0 || column >= d->model->columnCount()) return;
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (d->model->rowCount() == 0) return;
    row = std::min(row, d->model->rowCount() - 1);
    setCurrentIndex(d->model->index(row, column));
}

int TDBGrid::FieldCount() const { return d->model ? d->model->columnCount() : 0; }

// Runs after each model reset. The width is chosen in this order: the column's own Width, the
// field's DisplayWidth in characters, then, for text fields, a fit to the rows. With a digit 6
// pixels wide, DisplayWidth 10 gives 10 * 6 + 8 = 68 pixels.
void TDBGrid::applyColumns() {
    if (!d->model) return;
    if (d->autoColumns) {
        d->columns.clear();
        for (int i = 0; i < d->model->columnCount(); ++i) {
            TColumn c;
            c.Grid = this;
            c.FieldName = d->model->FieldNameAt(i);
            c.Index = i;
            d->columns.push_back(c);
        }
    }
    TDataSet* ds = d->source ? d->source->DataSet() : nullptr;
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    d->fitted.clear();
    for (const TColumn& c : d->columns) {
        if (c.Index >= d->model->columnCount()) continue;
        setColumnHidden(c.Index, !c.Visible);
        int width = c.Width;
        const int f = d->model->FieldIndexAt(c.Index);
        if (width <= 0 && ds && ds->Active() && f >= 0 && ds->Fields(f).DisplayWidth > 0)
            width = ds->Fields(f).DisplayWidth * charWidth + 8;
        if (width > 0)
            setColumnWidth(c.Index, width);
        else if (ds && ds->Active() && f >= 0 && ds->Fields(f).DataType() == TFieldType::ftString)
            d->fitted[c.Index] = columnWidth(c.Index);  // text with no width: fits its rows
    }
    fitTextColumns();
    // A reset clears the view's current cell, so it is put back on the dataset's record.
    if (ds && ds->Active() && !ds->IsEmpty()) followDataSet(ds->RecNo() - 1);
}

void TDBGrid::fitTextColumns() {
    // Names stay readable instead of cut at the default width: each fitted column grows with
    // the rows read so far, up to 60 characters, until the user sizes it by hand.
    const int limit = 60 * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
    for (auto& [column, width] : d->fitted) {
        // The map holds the width last set here; any other actual width means someone else changed
        // it, and the column is left alone from then on.
        if (columnWidth(column) != width) continue;
        // Never narrower than now, never wider than the limit. With a 6-pixel digit the limit is
        // 60 * 6 + 8 = 368: a hint of 400 gives 368, and a hint of 90 leaves a 100-pixel column at
        // 100.
        const int wanted = std::min(std::max(sizeHintForColumn(column), width), limit);
        if (wanted == width) continue;
        setColumnWidth(column, wanted);
        width = wanted;
    }
}

// Dataset to view: moves the current cell to the dataset's record and keeps the column. Row -1
// (closed or empty) leaves the cell where it is.
void TDBGrid::followDataSet(int row) {
    if (!d->model || d->syncing) return;
    if (row < 0 || row >= d->model->rowCount()) return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (d->model->columnCount() == 0) return;
    d->syncing = true;
    setCurrentIndex(d->model->index(row, std::min(column, d->model->columnCount() - 1)));
    d->syncing = false;
}

// View to dataset: a new current row moves the dataset to that record. A move within the same row
// stops at the RecNo test, so it does not touch the dataset.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (d->syncing || !current.isValid() || !d->source) return;
    TDataSet* ds = d->source->DataSet();
    if (!ds || !ds->Active() || ds->RecNo() == current.row() + 1) return;
    d->syncing = true;
    // Guard catches a failed move, so the line that clears syncing is still reached.
    Guard([&] { ds->SetRecNo(current.row() + 1); });
    d->syncing = false;
}

// ---------------------------------------------------------------------------------------
// TDBLookupComboBox

namespace {

// Compares as numbers when both convert and at least one is not a string: integer 5 equals "05",
// but the strings "05" and "5" differ. An invalid value matches nothing, not even another invalid
// one.
bool sameKey(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid()) return false;
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    const bool numA = a.typeId() != QMetaType::QString, numB = b.typeId() != QMetaType::QString;
    if (okA && okB && (numA || numB)) return x == y;
    return a.toString() == b.toString();
}

}  // namespace

struct TDBLookupComboBox::Impl {
    TDataSource* source = nullptr;
    QString keyField, listField;
    int listener = -1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Set while the combo itself reads or moves the dataset; the listener then ignores the events
    // this raises, which could otherwise start a Refill in the middle of the work.
    bool filling = false;
    // Set by hidePopup and cleared by fireCloseUp, so that each closing raises OnCloseUp once,
    // from choose or from the timer.
    bool closeUpPending = false;
    QVariant key;  // the chosen key, kept while the list is closed and re-read
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), d(std::make_unique<Impl>()) {
    setEditable(false);
    // activated comes from a choice by the user, not from setCurrentIndex, so SetKeyValue and
    // Refill do not end up in choose.
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { choose(index); });
}

TDBLookupComboBox::~TDBLookupComboBox() { *d->alive = false; }

void TDBLookupComboBox::SetListSource(TDataSource* source, const QString& keyField,
                                      const QString& listField) {
    d->source = source;
    d->keyField = keyField;
    d->listField = listField;
    if (source) {
        std::weak_ptr<bool> alive = d->alive;
        d->listener = source->AddListener([this, alive](TDataEvent e) {
            if (!alive.lock() || d->filling) return;
            // Moves of the record are left out: they do not alter the list, and the combo does not
            // follow them.
            if (e == TDataEvent::deOpen || e == TDataEvent::deClose || e == TDataEvent::deChange)
                Refill();
        });
    }
    Refill();
}

// Reads the whole dataset into the list and selects the remembered key again. Signals are blocked
// throughout, so handlers do not see the list empty and refill.
void TDBLookupComboBox::Refill() {
    const QVariant key = d->key;
    d->filling = true;
    const QSignalBlocker block(this);
    clear();
    TDataSet* ds = d->source ? d->source->DataSet() : nullptr;
    if (ds && ds->Active()) {
        TField* keyF = ds->FindField(d->keyField);
        TField* listF = ds->FindField(d->listField.isEmpty() ? d->keyField : d->listField);
        if (keyF && listF) {
            // Reads to the end first, stopping early if FetchMore reports failure.
            while (!ds->FetchedAll() && ds->FetchMore(256)) {
            }
            // One item per record, in order, so item i is record i + 1. SetKeyValue and choose
            // rely on this to set RecNo; skipping or sorting items here would move the dataset to
            // the wrong record.
            for (int r = 0; r < ds->FetchedCount(); ++r)
                addItem(VarToStr(ds->ValueAt(r, listF->Index())), ds->ValueAt(r, keyF->Index()));
        }
    }
    // Qt selects the first item added to an empty combo; this undoes it, so no key looks chosen
    // unless the remembered one is found.
    setCurrentIndex(-1);
    d->filling = false;
    if (key.isValid()) {
        for (int i = 0; i < count(); ++i)
            if (sameKey(itemData(i), key)) {
                setCurrentIndex(i);
                break;
            }
    }
}

// Gives an invalid value when nothing is selected, also while the dataset is closed, although
// d->key still remembers the choice.
QVariant TDBLookupComboBox::KeyValue() const {
    return currentIndex() >= 0 ? currentData() : QVariant();
}

// Selects the first item with an equal key, without signals, and moves the dataset to its record.
// A key not in the list clears both selection and remembered key, so the list must be filled
// before the call.
void TDBLookupComboBox::SetKeyValue(const QVariant& key) {
    int found = -1;
    for (int i = 0; i < count(); ++i)
        if (sameKey(itemData(i), key)) {
            found = i;
            break;
        }
    {
        const QSignalBlocker block(this);
        setCurrentIndex(found);
    }
    // Stores the list's own value, so a key passed as "5" is kept as the integer 5 if that is what
    // the field holds.
    d->key = found >= 0 ? itemData(found) : QVariant();
    TDataSet* ds = d->source ? d->source->DataSet() : nullptr;
    if (found >= 0 && ds && ds->Active()) {
        d->filling = true;
        ds->SetRecNo(found + 1);
        d->filling = false;
    }
}

// Handles a user's choice in a fixed order: key, dataset record, then close-up, so OnCloseUp
// already sees the new key and record.
void TDBLookupComboBox::choose(int index) {
    if (index >= 0) d->key = itemData(index);
    Guard([&] {
        TDataSet* ds = d->source ? d->source->DataSet() : nullptr;
        if (index >= 0 && ds && ds->Active() && ds->RecNo() != index + 1) {
            d->filling = true;
            // Clears the flag even when SetRecNo throws on its way to Guard; a flag left set would
            // make the listener ignore all later events.
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{d->filling};
            ds->SetRecNo(index + 1);
        }
    });
    if (d->closeUpPending) fireCloseUp();
}

void TDBLookupComboBox::hidePopup() {
    QComboBox::hidePopup();
    // The choice (if any) arrives right after; the close-up event follows it.
    d->closeUpPending = true;
    std::weak_ptr<bool> alive = d->alive;
    // Covers a list closed without a choice: no activated signal comes, so the timer raises the
    // event. After a choice, choose has already cleared the pending flag and the timer does
    // nothing.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock() && d->closeUpPending) fireCloseUp();
    });
}

void TDBLookupComboBox::fireCloseUp() {
    // Cleared before the handler runs, so a handler that closes the list again can schedule a new
    // event.
    d->closeUpPending = false;
    if (OnCloseUp) Guard([this] { OnCloseUp(); });
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Its own list opening, or another window taking the activation, is no exit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    QWidget* next = QApplication::focusWidget();
    // Focus that went into the combo's own list still counts as being in the control.
    if (view()->isVisible() || (next && view()->window()->isAncestorOf(next))) return;
    if (OnExit) Guard([this] { OnExit(); });
}
