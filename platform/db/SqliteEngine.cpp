// The SQLite engine. Field types come from the declared column types; an expression
// column takes the type of its first non-null values, read ahead before the first row is
// delivered (numbers as numbers, ISO date texts as dates). A floating-point value beyond
// the amount bound of Types.h is refused.
#include "platform/db/SqliteEngine.h"

#include <sqlite3.h>

#include <QDateTime>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/OracleDialect.h"
#include "platform/db/OracleFunctions.h"
#include "server/Connection.h"
#include "server/Statement.h"

namespace db {

namespace {

[[noreturn]] void rethrow(const server::DbError& e) {
    throw EDatabaseError(oracle::oracleErrorText(QString::fromUtf8(e.what())));
}

TFieldType typeFromDecl(const std::string& decl) {
    if (decl.empty()) return TFieldType::ftUnknown;
    const QString d = QString::fromStdString(decl).toUpper();
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIMESTAMP")))
        return TFieldType::ftDateTime;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("RAW")))
        return TFieldType::ftBlob;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB")) ||
        d.contains(QLatin1String("TEXT")))
        return TFieldType::ftString;
    if (d.contains(QLatin1String("NUM")) || d.contains(QLatin1String("INT")) ||
        d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
        d.contains(QLatin1String("DOUB")) || d.contains(QLatin1String("DEC")))
        return TFieldType::ftFloat;
    return TFieldType::ftString;
}

// One cell as SQLite stored it: its storage class and raw value.
struct RawCell {
    int storage = SQLITE_NULL;
    QVariant value;
};

RawCell rawCell(const server::Statement& st, int col) {
    RawCell c;
    c.storage = st.columnType(col);
    switch (c.storage) {
        case SQLITE_INTEGER:
            c.value = static_cast<qlonglong>(st.int64(col));
            break;
        case SQLITE_FLOAT:
            c.value = st.real(col);
            // A computed number beyond the amount bound would lose cents: refused, as the
            // sums refuse it and as the PostgreSQL engine refuses such a NUMERIC.
            if (std::fabs(st.real(col)) * 100.0 > static_cast<double>(kMaxAmountCents))
                throw EDatabaseError(QString::fromUtf8(kAmountOverflowText));
            break;
        case SQLITE_BLOB:
            c.value = QByteArray::fromStdString(st.blob(col));
            break;
        case SQLITE_TEXT:
            c.value = QString::fromStdString(st.text(col));
            break;
        default:
            break;
    }
    return c;
}

TFieldType typeFromCell(const RawCell& c) {
    switch (c.storage) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        case SQLITE_TEXT: {
            const QString t = c.value.toString();
            if (t.isEmpty()) return TFieldType::ftUnknown;
            // An expression giving a date (SYSDATE, TO_DATE, LAST_DAY) is a date, as in Oracle.
            if (t.size() == 19 && oracle::parseIsoDateTime(t)) return TFieldType::ftDateTime;
            return TFieldType::ftString;
        }
        default:
            return TFieldType::ftUnknown;
    }
}

// A cell in the form its field type delivers it.
QVariant convert(const RawCell& cell, TFieldType type) {
    const QVariant& v = cell.value;
    switch (cell.storage) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return v;
        case SQLITE_INTEGER:
            return type == TFieldType::ftString ? QVariant(QString::number(v.toLongLong()))
                                                : QVariant(v.toDouble());
        case SQLITE_FLOAT:
            return type == TFieldType::ftString ? QVariant(oracle::numberText(v.toDouble()))
                                                : QVariant(v.toDouble());
        default: {
            const QString t = v.toString();
            if (t.isEmpty()) return QVariant();
            if (type == TFieldType::ftDateTime) {
                if (auto dt = oracle::parseIsoDateTime(t)) return *dt;
                return t;
            }
            if (type == TFieldType::ftFloat) {
                bool ok = false;
                const double x = t.toDouble(&ok);
                return ok ? QVariant(x) : QVariant(t);
            }
            if (type == TFieldType::ftBlob) return t.toUtf8();
            return t;
        }
    }
}

class SqliteCursor : public Cursor {
  public:
    SqliteCursor(sqlite3* db, const QString& sql) : m_st(db, sql.toStdString()) {}

    QStringList parameterNames() const override {
        QStringList names;
        const int n = m_st.parameterCount();
        for (int i = 1; i <= n; ++i) {
            const std::string raw = m_st.parameterName(i);
            names << QString::fromStdString(raw.empty() ? raw : raw.substr(1));
        }
        return names;
    }

    void bind(const QString& name, const QVariant& value, TFieldType) override {
        const int i = m_st.parameterIndex(oracle::sqliteParamName(name).toStdString());
        if (i == 0)
            throw EDatabaseError(
                QStringLiteral("Parâmetro '%1' não existe na instrução").arg(name));
        try {
            bindAt(i, value);
        } catch (const server::DbError& e) {
            rethrow(e);
        }
    }

    void open() override {
        const int n = m_st.columnCount();
        for (int i = 0; i < n; ++i) {
            m_names << QString::fromStdString(m_st.columnName(i));
            m_types.push_back(typeFromDecl(m_st.columnDecltype(i)));
        }
        std::vector<int> undecided;
        for (int i = 0; i < n; ++i)
            if (m_types[i] == TFieldType::ftUnknown) undecided.push_back(i);
        // Rows read ahead to type expression columns by their first values.
        constexpr int kTypingRows = 32;
        std::vector<std::vector<RawCell>> raw;
        while (!undecided.empty() && static_cast<int>(raw.size()) < kTypingRows) {
            if (!step()) break;
            std::vector<RawCell> row;
            for (int i = 0; i < n; ++i) row.push_back(rawCell(m_st, i));
            for (auto it = undecided.begin(); it != undecided.end();) {
                const TFieldType ty = typeFromCell(row[*it]);
                if (ty != TFieldType::ftUnknown) {
                    m_types[*it] = ty;
                    it = undecided.erase(it);
                } else {
                    ++it;
                }
            }
            raw.push_back(std::move(row));
        }
        for (int i : undecided) m_types[i] = TFieldType::ftString;
        for (const auto& row : raw) {
            std::vector<QVariant> out;
            for (int i = 0; i < n; ++i) out.push_back(convert(row[i], m_types[i]));
            m_buffered.push_back(std::move(out));
        }
        // The statement stays one row ahead of the reader, so that it ends (and lets go
        // of its read transaction) as soon as the last row is delivered.
        lookAhead();
    }

    int columnCount() const override { return static_cast<int>(m_names.size()); }
    QString columnName(int i) const override { return m_names.at(i); }
    TFieldType columnType(int i) const override { return m_types.at(i); }

    bool next(std::vector<QVariant>& row) override {
        if (m_pos < m_buffered.size()) {
            row = std::move(m_buffered[m_pos++]);
            return true;
        }
        if (m_failed) std::rethrow_exception(std::exchange(m_failed, nullptr));
        if (!m_ahead) return false;
        const int n = columnCount();
        row.clear();
        row.reserve(n);
        m_lastText.resize(n);
        for (int i = 0; i < n; ++i) {
            if (m_st.columnType(i) != SQLITE_TEXT) {
                row.push_back(convert(rawCell(m_st, i), m_types[i]));
                continue;
            }
            // A text equal to the previous row's in the same column shares its value: a
            // column that repeats a heading or a letter then costs no memory per row.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_st.get(), i));
            const std::string_view bytes(text ? text : "",
                                         static_cast<size_t>(sqlite3_column_bytes(m_st.get(), i)));
            LastText& last = m_lastText[i];
            if (!last.valid || last.bytes != bytes) {
                last.bytes.assign(bytes);
                last.value = convert(rawCell(m_st, i), m_types[i]);
                last.valid = true;
            }
            row.push_back(last.value);
        }
        lookAhead();
        return true;
    }

    int run() override {
        while (step()) {
        }
        return m_st.changes();
    }

  private:
    // Steps to the next row; an error is kept for the reader's next call, after the rows
    // before it.
    void lookAhead() {
        try {
            m_ahead = step();
        } catch (...) {
            m_ahead = false;
            m_failed = std::current_exception();
        }
    }

    bool step() {
        if (m_done) return false;
        try {
            if (m_st.step()) return true;
        } catch (const server::DbError& e) {
            m_done = true;
            rethrow(e);
        }
        m_done = true;
        sqlite3_reset(m_st.get());  // ends the statement's read transaction
        return false;
    }

    void bindAt(int i, const QVariant& v) {
        const BindValue b = bindValueOf(v);
        switch (b.kind) {
            case BindValue::Kind::Null:
                m_st.bindNull(i);
                break;
            case BindValue::Kind::Number:
                m_st.bind(i, b.number);
                break;
            case BindValue::Kind::Integer:
                m_st.bind(i, static_cast<std::int64_t>(b.integer));
                break;
            case BindValue::Kind::DateTime:
                m_st.bind(i, oracle::isoDateTime(b.dateTime).toStdString());
                break;
            case BindValue::Kind::Bytes:
                m_st.bindBlob(i, b.bytes.constData(), static_cast<int>(b.bytes.size()));
                break;
            case BindValue::Kind::Text:
                m_st.bind(i, b.bytes.toStdString());
                break;
        }
    }

    server::Statement m_st;
    QStringList m_names;
    std::vector<TFieldType> m_types;
    std::vector<std::vector<QVariant>> m_buffered;
    size_t m_pos = 0;
    struct LastText {
        bool valid = false;
        std::string bytes;
        QVariant value;
    };
    std::vector<LastText> m_lastText;  // per column: the last text read and its value
    bool m_ahead = false;              // the statement stands on a row not delivered yet
    std::exception_ptr m_failed;       // the error of the last step, for the next read
    bool m_done = false;
};

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path,
                                                         const ConnectOptions& options) {
    server::OpenOptions o;
    if (!options.user.isEmpty()) o.user = options.user.toStdString();
    o.sessionName = options.sessionName.toStdString();
    o.create = options.create;
    try {
        auto c =
            std::make_unique<SqliteConnection>(server::Connection::open(path.toStdString(), o));
        c->attach();
        return c;
    } catch (const server::DbError& e) {
        throw EDatabaseError(QString::fromUtf8(e.what()));
    }
}

SqliteConnection::SqliteConnection(std::unique_ptr<server::Connection> owned)
    : m_owned(std::move(owned)), m_conn(m_owned.get()) {}

SqliteConnection::SqliteConnection(server::Connection& borrowed) : m_conn(&borrowed) {}

SqliteConnection::~SqliteConnection() = default;

QString SqliteConnection::serverName() const { return QString::fromStdString(m_conn->path()); }
QString SqliteConnection::user() const { return QString::fromStdString(m_conn->user()); }
QString SqliteConnection::sessionName() const {
    return QString::fromStdString(m_conn->sessionName());
}

std::unique_ptr<Cursor> SqliteConnection::prepare(const QString& sql, const QStringList&) {
    try {
        return std::make_unique<SqliteCursor>(m_conn->db(), sql);
    } catch (const server::DbError& e) {
        rethrow(e);
    }
}

void SqliteConnection::beginUnit() {
    try {
        m_conn->exec("SAVEPOINT ORA_BLOCK");
    } catch (const server::DbError& e) {
        rethrow(e);
    }
}

void SqliteConnection::commitUnit() {
    try {
        m_conn->exec("RELEASE ORA_BLOCK");
    } catch (const server::DbError& e) {
        rethrow(e);
    }
}

void SqliteConnection::rollbackUnit() noexcept {
    // Runs while another error is on its way: that error is the one to report.
    sqlite3_exec(m_conn->db(), "ROLLBACK TO ORA_BLOCK", nullptr, nullptr, nullptr);
    sqlite3_exec(m_conn->db(), "RELEASE ORA_BLOCK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::beginReadRun() {
    if (!sqlite3_get_autocommit(m_conn->db())) return false;
    try {
        // The snapshot starts at the first read of the file, so one read follows at once:
        // the run sees the books as they stand now, not as they stand at its first query.
        m_conn->exec("BEGIN; SELECT count(*) FROM main.sqlite_master;");
    } catch (const server::DbError& e) {
        sqlite3_exec(m_conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        rethrow(e);
    }
    return true;
}

void SqliteConnection::endReadRun() noexcept {
    if (sqlite3_get_autocommit(m_conn->db())) return;
    // Statements still reading keep their rows; the session's own tables keep their writes.
    if (sqlite3_exec(m_conn->db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::setRole(const QString& role, const QString& password) {
    try {
        m_conn->setRole(role.toStdString(), password.toStdString());
    } catch (const server::DbError& e) {
        throw EDatabaseError(QString::fromUtf8(e.what()));
    }
}

void SqliteConnection::readOnce() { m_conn->readOnce(); }

void SqliteConnection::attach() {
    try {
        registerOracleFunctions(*m_conn);
    } catch (const std::runtime_error& e) {
        throw EDatabaseError(QString::fromUtf8(e.what()));
    }
}

}  // namespace db
