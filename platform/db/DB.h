// The access layer: TDatabase, TQuery, TField, TParam and TDataSource over an engine
// connection (Engine.h). Statements are Oracle SQL; the dialect layer turns them into the
// engine's SQL.
// Field types follow the driver settings of the suite: numbers are floating point,
// dates are date-times (day counts), everything else is text or bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/db/Strings.h"
#include "platform/db/Types.h"

namespace oracle {
struct Catalog;
}

namespace db {
class Connection;
// The names of the database's objects the dialect translates with, as the database side
// (server::catalog) gives them.
const oracle::Catalog& EngineCatalog();
}  // namespace db

class TDataSet;
class TDatabase;

class TField {
  public:
    TField(TDataSet* owner, QString name, TFieldType type, int index);
    const QString& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Index() const { return m_index; }
    bool IsNull() const;
    // Double for numbers, QDateTime for dates, QString for text, QByteArray for blobs;
    // an invalid QVariant for null.
    QVariant Value() const;
    QString AsString() const;  // null: ""; numbers with FloatToStr; dates with DateTimeToStr
    double AsFloat() const;    // null: 0; text must be a number, else EDatabaseError
    int AsInteger() const;     // rounded AsFloat
    // An amount in whole cents, exact on every engine: null gives 0, a number its nearest
    // cent, a text its decimal digits read exactly (rounded half away from zero to the cent).
    // Beyond db::kMaxAmountCents in absolute value: EDatabaseError with
    // db::kAmountOverflowText; a text that is no number: EDatabaseError as AsFloat.
    std::int64_t AsCents() const;
    TDateTime AsDateTime() const;  // null: 0
    QByteArray AsBytes() const;
    // Cached edits (never written to the database): sets the value in the current row.
    void SetValue(const QVariant& value);
    int DisplayWidth = 0;   // characters a grid column shows; 0: the layer's choice
    bool Visible = true;    // shown in grids
    QString DisplayFormat;  // numbers: the FormatFloat mask grids show them with; empty: FloatToStr

  private:
    TDataSet* m_owner;
    QString m_name;
    TFieldType m_type;
    int m_index;
};

class TParam {
  public:
    explicit TParam(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    const QVariant& Value() const { return m_value; }
    bool IsNull() const { return !m_value.isValid() || m_value.isNull(); }
    void SetAsString(const QString& v);  // "" binds NULL, as Oracle does
    void SetAsFloat(double v);
    void SetAsInteger(int v);
    void SetAsDateTime(TDateTime v);
    void SetValue(const QVariant& v);  // type from the variant
    void Clear();                      // NULL
    QString AsString() const { return VarToStr(m_value); }
    // True once a value (NULL included) was set; an unbound parameter is an error at run time.
    bool Bound() const { return m_bound; }

  private:
    QString m_name;
    TFieldType m_type = TFieldType::ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

// Named parameters, one value per name; names without regard to case.
class TParams {
  public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TParam& Items(int i) { return *m_items.at(i); }
    // Throws EDatabaseError "Parameter 'X' not found" for an unknown name.
    TParam& ParamByName(const QString& name);
    TParam* FindParam(const QString& name);
    // Rebuilds the list from the names found in a statement, keeping the values of
    // names that stay.
    void Rebuild(const QStringList& names);

  private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };
enum class TDataEvent { deOpen, deClose, deMove, deChange };

// A dataset: a result read row by row as the reader moves. Rows read so far are kept,
// so Prior and First never read again; RecordCount and Last read to the end.
class TDataSet {
  public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    virtual void Open();
    virtual void Close();
    bool Active() const;
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const;

    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount();         // reads to the end
    int RecNo() const;         // 1-based; 0 when empty
    void SetRecNo(int recNo);  // reads as far as needed
    int FetchedCount() const;  // rows read so far
    bool FetchedAll() const;
    bool FetchMore(int rows);  // reads up to ROWS more rows; false at the end
    // Moves to the first row whose field equals the value (text compared as text,
    // numbers as numbers, CaseInsensitive when asked); false and no move when none.
    bool Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive = false);

    int FieldCount() const;
    TField& Fields(int i);
    TField& FieldByName(const QString& name);  // without regard to case; EDatabaseError if missing
    TField* FindField(const QString& name);

    // Values of the row at a 0-based index among the rows read (for grids and reports).
    QVariant ValueAt(int row, int field) const;
    QVariant CurrentValue(int field) const;

    // A forward reading: Next drops the rows behind the current one, so a long result read
    // once holds one row at a time (First, Prior, RecNo and ValueAt then see only the rows
    // kept).
    bool UniDirectional = false;

    // Cached edits: change a value of the current row in memory only.
    bool CachedUpdates = false;
    void Edit();
    void Post();
    void Cancel();

    // Listeners, called after the event (data sources register here).
    int AddListener(std::function<void(TDataEvent)> listener);
    void RemoveListener(int id);

    std::function<void(TDataSet&)> AfterOpen;
    std::function<void(TDataSet&)> AfterScroll;

    struct Impl;

  protected:
    std::unique_ptr<Impl> d;
    // Produces the result rows of a new opening: column names and types, and a reader
    // that returns false at the end.
    struct Source {
        std::vector<QString> names;
        std::vector<TFieldType> types;
        std::function<bool(std::vector<QVariant>& row)> read;
    };
    virtual Source OpenSource() = 0;
    void notify(TDataEvent event);
    friend class TField;
    friend class TDataSource;
    friend class TQuery;
    friend class TDatabase;
};

// A query on a database alias, with its statement as a list of lines.
class TQuery : public TDataSet {
  public:
    TQuery();
    ~TQuery() override;
    QString DatabaseName = QStringLiteral("Data_Base");  // the alias, without regard to case
    TStrings SQL;  // changing it closes the query and rebuilds Params
    TParams Params;
    TParam& ParamByName(const QString& name) { return Params.ParamByName(name); }
    void ExecSQL();  // runs a statement that returns no rows (or a block)
    int RowsAffected() const;
    // The engine's text the dialect layer makes of the statement (for tests and errors).
    QString TranslatedSQL() const;

  protected:
    Source OpenSource() override;
};

class TDataSource {
  public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    std::function<void(TDataEvent)> OnDataChange;  // open, close, move, change
    int AddListener(std::function<void(TDataEvent)> listener);
    void RemoveListener(int id);

  private:
    friend class TDataSet;
    TDataSet* m_dataSet = nullptr;
    int m_link = -1;
    std::vector<std::pair<int, std::function<void(TDataEvent)>>> m_listeners;
    int m_next = 1;
};

// The database component: an alias over an engine connection, which it either opens on
// its own (running AfterConnect) or adopts from the host by handle.
class TDatabase {
  public:
    TDatabase();
    ~TDatabase();
    QString DatabaseName;  // the alias queries name
    QString DriverName = QStringLiteral("ORACLE");
    bool LoginPrompt = false;
    QString SessionName = QStringLiteral("Default");
    TStrings Params;                               // only changeable while not connected
    std::function<void(TDatabase&)> AfterConnect;  // only when it connects on its own

    bool Connected() const;
    // Opens its own connection: the parameter "SERVER NAME" (or "PATH") is a database
    // file or a PostgreSQL server (db::connect), the user "USER NAME"; runs AfterConnect.
    void Open();
    // Releases the connection; an adopted handle is dropped, not closed.
    void Close();
    // Adopts a host connection: the handle is a db::Connection*. Throws EDatabaseError
    // when it belongs to another session than SessionName.
    void SetHandle(std::uintptr_t handle);
    std::uintptr_t Handle() const;
    db::Connection* Connection() const;

    // Datasets open on this database, in the order they were opened.
    std::vector<TDataSet*> DataSets() const;
    void CloseDataSets();  // from the last to the first

    // The database registered under an alias, without regard to case; nullptr if none.
    static TDatabase* FindDatabase(const QString& alias);

    struct Impl;

  private:
    std::unique_ptr<Impl> d;
    friend class TDataSet;
    friend class TQuery;
};

// One run of a report (a month, a range, a check, an export, the ECD): while it lives, every
// statement on the database of ALIAS reads one consistent state of the books, the state
// they had when it began, whatever other programs post meanwhile. A run inside another run
// (or inside any transaction of the connection) is part of it and starts nothing. The
// state ends with End() or the destructor; rows already read stay. Throws EDatabaseError
// when the alias names no connected database or the transaction cannot start.
class TReadRun {
  public:
    explicit TReadRun(const QString& alias = QStringLiteral("Data_Base"));
    ~TReadRun();
    TReadRun(const TReadRun&) = delete;
    TReadRun& operator=(const TReadRun&) = delete;
    void End() noexcept;
    bool Started() const { return m_connection != nullptr; }  // false inside another run

  private:
    db::Connection* m_connection = nullptr;  // set while this run holds the transaction
};
