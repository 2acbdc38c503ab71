// Data-aware views: an item model over a dataset that reads rows only as they are shown,
// the data grid with its columns, and the lookup combo box.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DB.h"

// Rows of a data source's dataset, read as the view scrolls (canFetchMore/fetchMore);
// follows the dataset through the data source's events.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TDataSetModel(TDataSource* source, QObject* parent = nullptr);
    ~TDataSetModel() override;
    TDataSource* DataSource() const { return m_source; }
    // Columns shown: field names in order; empty means every visible field.
    void SetFieldNames(const QStringList& names);
    QString FieldNameAt(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void Reset();  // re-reads the shape after the dataset opened or closed
    // Titles shown in the header, by column; a missing or empty one shows the field name.
    void SetTitles(const QStringList& titles);
    int FieldIndexAt(int column) const;  // the dataset's field index; -1 when none
    int RowsPerFetch = 64;               // rows read from the dataset per fetchMore

  signals:
    // The dataset moved to another row (0-based; -1 when it has none).
    void currentRowChanged(int row);

  private:
    TDataSet* dataSet() const;
    void onDataEvent(TDataEvent event);
    void exposeFetched();  // rows the dataset has read beyond those shown
    TDataSource* m_source;
    QStringList m_names;
    QStringList m_titles;
    std::vector<int> m_fields;
    int m_rows = 0;
    int m_listener = -1;
    std::shared_ptr<bool> m_alive;
};

class TDBGrid;
class QAbstractItemView;

// An empty view shows the grid's "no data" line (BuiltInText GridNoDataText: the
// translation file's text when the localizer gives one) at the top of its viewport, as the
// suite's grid controls do; the line goes away while the view has rows.
void ShowNoDataText(QAbstractItemView* view);

// A grid column: the field it shows and its title.
struct TColumn {
    TDBGrid* Grid = nullptr;
    QString FieldName;
    QString Title;
    int Width = 0;  // pixels; 0: the view's default
    bool Visible = true;
    int Index = 0;
};

// The data grid: a table view over a data source; the current row follows the dataset.
class TDBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;
    TDataSetModel* Model() const;
    // Columns: when none are added, one per visible field of the dataset.
    TColumn& AddColumn(const QString& fieldName, const QString& title = {}, int width = 0);
    int ColumnCount() const;
    TColumn& Columns(int i);
    int SelectedIndex() const;  // current column
    void SetSelectedIndex(int column);
    int FieldCount() const;  // fields shown
    std::function<void(TColumn&)> OnTitleClick;
    std::function<void()> OnDblClick;

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void applyColumns();
    void fitTextColumns();
    void followDataSet(int row);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A combo box listing a dataset's rows: shows ListField, keyed by KeyField.
class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;
    void SetListSource(TDataSource* source, const QString& keyField, const QString& listField);
    QVariant KeyValue() const;              // invalid when nothing is chosen
    void SetKeyValue(const QVariant& key);  // moves the list dataset to that row too
    std::function<void()> OnCloseUp;        // the list closed (a choice may have changed)
    std::function<void()> OnExit;           // focus left the box
    // The choice changed with the list closed: arrow keys, the wheel, a typed search.
    std::function<void()> OnChange;
    void Refill();  // re-reads the list from the dataset
    void hidePopup() override;

    // The row that TYPED finds, as a word search over the list finds it: the row whose key
    // is that number when TYPED is a number, else the first row whose shown text contains
    // TYPED (letters without regard to case, accented ones included); -1 when none.
    int FindTyped(const QString& typed) const;

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    // Typing searches the list (see FindTyped): with the list closed the box moves to the
    // row found; with it open the row found is highlighted. Keys typed within the
    // platform's keyboard interval add up to one search; Backspace takes one back.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class TLookupListView;
    // Adds the key's text to the typed search (or removes its last character for
    // Backspace) and returns the row it finds; -1 when the key types nothing.
    int typedSearch(const QKeyEvent& event, bool* handled);
    void choose(int index);
    void fireCloseUp();
    struct Impl;
    std::unique_ptr<Impl> d;
};
