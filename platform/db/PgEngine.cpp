// The PostgreSQL engine. Values travel as text; numbers (NUMERIC amounts included) are
// read from their exact decimal text into the layer's numbers (a NUMERIC beyond the amount
// bound of Types.h is refused, as it would lose cents), dates and timestamps into
// date-times, bytea into bytes. Parameters are typed by their value: numbers as NUMERIC,
// integers as BIGINT, date-times as TIMESTAMP, bytes as BYTEA; a text is left for the
// server to type from where it stands (as Oracle converts a text bound to a number or a
// date column), or sent as TEXT when nothing around it gives a type.
#include "platform/db/PgEngine.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "server/PgServer.h"

namespace db {

namespace {

// Rows of a server cursor's first batch, and of its largest: a report shows its first page
// after one short batch, and a long result then comes in a few large ones rather than a
// round trip per hundred rows.
constexpr int kFirstBatchRows = 100;
constexpr int kMaxBatchRows = 25600;

// Built-in type OIDs.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString field(const PGresult* r, int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

// The server of a connection as the messages name it: user@host:port/database.
QString serverOf(pg_conn* conn) {
    const char* host = PQhost(conn);
    const char* port = PQport(conn);
    return QStringLiteral("%1@%2:%3/%4")
        .arg(QString::fromUtf8(PQuser(conn)), QString::fromUtf8(host && *host ? host : "localhost"),
             QString::fromUtf8(port && *port ? port : "5432"), QString::fromUtf8(PQdb(conn)));
}

// Oracle-style text for a server error, naming the server; texts that already carry an
// Oracle code (the server functions' own errors) come back unchanged.
QString errorText(const PGresult* r, pg_conn* conn) {
    QString primary = field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (primary.isEmpty()) primary = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    static const QRegularExpression ora(QStringLiteral("\\b(ORA|PLS)-\\d{5}"));
    if (ora.match(primary).hasMatch()) return primary;
    if (PQstatus(conn) != CONNECTION_OK)
        return QStringLiteral(
                   "ORA-03113: fim de arquivo no canal de comunicação com o servidor %1 (%2)")
            .arg(serverOf(conn), primary);
    const QString state = field(r, PG_DIAG_SQLSTATE);
    // A database made before the journal's ledger index, opened by users who may not add
    // it (a standby, a login without rights on the schema): the ledger cannot be read.
    if (state == QLatin1String("42P01") && primary.contains(QLatin1String("razao_conta")))
        return QStringLiteral(
                   "ORA-00942: o banco de dados ainda não tem o índice do razão "
                   "(VELOR_FIS.RAZAO_CONTA), que o razão lê; ele é criado quando o dono do banco "
                   "de dados o abre no servidor principal: peça que o abra uma vez e repita "
                   "(servidor %1)")
            .arg(serverOf(conn));
    static const QHash<QString, QString> codes = {
        {QStringLiteral("42P01"), QStringLiteral("ORA-00942: a tabela ou view não existe")},
        {QStringLiteral("42703"), QStringLiteral("ORA-00904: identificador inválido")},
        {QStringLiteral("42883"), QStringLiteral("ORA-00904: identificador inválido")},
        {QStringLiteral("42702"), QStringLiteral("ORA-00918: coluna definida de maneira ambígua")},
        {QStringLiteral("42601"), QStringLiteral("ORA-00900: instrução SQL inválida")},
        {QStringLiteral("23505"), QStringLiteral("ORA-00001: restrição exclusiva violada")},
        {QStringLiteral("23502"), QStringLiteral("ORA-01400: não é possível inserir NULL")},
        {QStringLiteral("23514"), QStringLiteral("ORA-02290: restrição de verificação violada")},
        {QStringLiteral("23503"),
         QStringLiteral("ORA-02291: restrição de integridade violada - chave mãe não localizada")},
        {QStringLiteral("22P02"), QStringLiteral("ORA-01722: número inválido")},
        {QStringLiteral("22007"), QStringLiteral("ORA-01858: data inválida")},
        {QStringLiteral("22008"), QStringLiteral("ORA-01858: data inválida")},
        {QStringLiteral("22012"), QStringLiteral("ORA-01476: o divisor é igual a zero")},
        {QStringLiteral("57014"), QStringLiteral("ORA-01013: o usuário solicitou o cancelamento")},
        {QStringLiteral("40P01"), QStringLiteral("ORA-00060: impasse detectado")},
        {QStringLiteral("55P03"), QStringLiteral("ORA-00054: recurso ocupado")},
        {QStringLiteral("25006"),
         QStringLiteral("ORA-16000: o banco de dados está aberto somente para leitura")},
    };
    // A wait that passed its limit says which one, and how to set it.
    if (state == QLatin1String("57014") && primary.contains(QLatin1String("statement timeout")))
        return QStringLiteral(
                   "ORA-01013: a instrução passou do tempo limite de execução (statement_timeout "
                   "do servidor, padrão %1; outro com options=-c statement_timeout=... na conexão) "
                   "(%2; servidor %3)")
            .arg(QLatin1String(PgConnection::kDefaultStatementTimeout), primary, serverOf(conn));
    if (state == QLatin1String("55P03") && primary.contains(QLatin1String("lock timeout")))
        return QStringLiteral(
                   "ORA-00054: recurso ocupado: a espera por uma tabela bloqueada por outra sessão "
                   "passou do tempo limite (lock_timeout do servidor, padrão %1; outro com "
                   "options=-c lock_timeout=... na conexão) (%2; servidor %3)")
            .arg(QLatin1String(PgConnection::kDefaultLockTimeout), primary, serverOf(conn));
    const auto it = codes.constFind(state);
    if (it == codes.constEnd())
        return QStringLiteral("%1 (servidor %2)").arg(primary, serverOf(conn));
    return QStringLiteral("%1 (%2; servidor %3)").arg(*it, primary, serverOf(conn));
}

[[noreturn]] void fail(const PGresult* r, pg_conn* conn) {
    throw EDatabaseError(errorText(r, conn));
}

// Upper case for a column name the server folded to lower case, as Oracle names it.
QString columnLabel(const char* raw) {
    const QString n = QString::fromUtf8(raw);
    return n == n.toLower() ? n.toUpper() : n;
}

TFieldType typeOfBuiltin(Oid oid) {
    switch (oid) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kFloat4:
        case kFloat8:
        case kNumeric:
        case kBool:
            return TFieldType::ftFloat;
        case kDate:
        case kTimestamp:
        case kTimestamptz:
            return TFieldType::ftDateTime;
        case kBytea:
            return TFieldType::ftBlob;
        case kText:
        case kVarchar:
        case kBpchar:
        case kChar:
        case kName:
        case kUnknown:
        case kTime:
            return TFieldType::ftString;
        default:
            return TFieldType::ftUnknown;
    }
}

std::optional<QDateTime> parseTimestamp(const QString& t) {
    // "2024-03-01", "2024-03-01 10:20:30", with fractions or a zone after it.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?)?(.*)$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        const int ms =
            m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, '0').toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    }
    if (!d.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(d, time);
}

QVariant readValue(const PGresult* r, int row, int col, Oid oid, TFieldType type) {
    if (PQgetisnull(r, row, col)) return QVariant();
    const char* raw = PQgetvalue(r, row, col);
    const int len = PQgetlength(r, row, col);
    switch (type) {
        case TFieldType::ftFloat: {
            if (oid == kBool) return QVariant(raw[0] == 't' ? 1.0 : 0.0);
            bool ok = false;
            const double v = QByteArray::fromRawData(raw, len).toDouble(&ok);
            // An exact number beyond the amount bound would lose cents as a double: refused,
            // as the SQLite sums refuse it.
            if (ok && oid == kNumeric &&
                std::fabs(v) * 100.0 > static_cast<double>(kMaxAmountCents))
                throw EDatabaseError(QString::fromUtf8(kAmountOverflowText));
            return ok ? QVariant(v) : QVariant(QString::fromUtf8(raw, len));
        }
        case TFieldType::ftDateTime: {
            const QString t = QString::fromUtf8(raw, len);
            if (auto dt = parseTimestamp(t)) return *dt;
            return t;
        }
        case TFieldType::ftBlob: {
            size_t n = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &n);
            if (!bytes) throw EDatabaseError(QStringLiteral("ORA-04030: sem memória"));
            QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
            PQfreemem(bytes);
            return out.isEmpty() ? QVariant() : QVariant(out);
        }
        default: {
            if (len == 0) return QVariant();  // Oracle has no empty text
            return QString::fromUtf8(raw, len);
        }
    }
}

// One bound value in libpq's terms.
struct Bound {
    Oid type = 0;
    QByteArray text;
    bool null = true;
    bool binary = false;
    bool isText = false;  // a text value, sent untyped
};

Bound boundValue(const QVariant& v, TFieldType declared) {
    Bound b;
    if (!v.isValid() || v.isNull()) {
        switch (declared) {
            case TFieldType::ftFloat:
                b.type = kNumeric;
                break;
            case TFieldType::ftInteger:
                b.type = kInt8;
                break;
            case TFieldType::ftDateTime:
                b.type = kTimestamp;
                break;
            case TFieldType::ftBlob:
                b.type = kBytea;
                break;
            default:
                b.isText = true;
        }
        return b;
    }
    b.null = false;
    BindValue value = bindValueOf(v);
    switch (value.kind) {
        case BindValue::Kind::Null:  // empty bytes or text: typed by what they are
            b.null = true;
            b.isText = v.typeId() != QMetaType::QByteArray;
            if (!b.isText) {
                b.type = kBytea;
                b.binary = true;
            }
            break;
        case BindValue::Kind::Number:
            b.type = kNumeric;
            b.text = QByteArray::number(value.number, 'g', QLocale::FloatingPointShortest);
            if (!std::isfinite(value.number))
                throw EDatabaseError(QStringLiteral("ORA-01426: estouro numérico"));
            break;
        case BindValue::Kind::Integer:
            b.type = kInt8;
            b.text = QByteArray::number(value.integer);
            break;
        case BindValue::Kind::DateTime:
            b.type = kTimestamp;
            b.text = value.dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            break;
        case BindValue::Kind::Bytes:
            b.type = kBytea;
            b.text = std::move(value.bytes);
            b.binary = true;
            break;
        case BindValue::Kind::Text:
            b.text = std::move(value.bytes);
            b.isText = true;
    }
    return b;
}

class PgCursor : public Cursor {
  public:
    PgCursor(PgConnection& c, QString sql, QStringList names)
        : m_c(c), m_sql(std::move(sql)), m_names(std::move(names)), m_values(m_names.size()) {}

    ~PgCursor() override { close(); }

    QStringList parameterNames() const override { return m_names; }

    void bind(const QString& name, const QVariant& value, TFieldType type) override {
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) {
                m_values[i] = boundValue(value, type);
                return;
            }
        throw EDatabaseError(QStringLiteral("Parâmetro '%1' não existe na instrução").arg(name));
    }

    void open() override {
        m_cursor = m_c.nextCursorName();
        const QString declare = QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2");
        Result r = execute(declare.arg(m_cursor));
        m_open = true;
        fetch();
        const int n = PQnfields(m_batch.get());
        for (int i = 0; i < n; ++i) {
            m_labels << columnLabel(PQfname(m_batch.get(), i));
            const Oid oid = PQftype(m_batch.get(), i);
            TFieldType t = typeOfBuiltin(oid);
            if (t == TFieldType::ftUnknown) t = m_c.typeOf(oid);
            m_oids.push_back(oid);
            m_types.push_back(t);
        }
    }

    int columnCount() const override { return static_cast<int>(m_labels.size()); }
    QString columnName(int i) const override { return m_labels.at(i); }
    TFieldType columnType(int i) const override { return m_types.at(i); }

    bool next(std::vector<QVariant>& row) override {
        if (!m_batch) return false;
        if (m_row >= PQntuples(m_batch.get())) {
            if (m_last) {
                finish();
                return false;
            }
            fetch();
            if (PQntuples(m_batch.get()) == 0) {
                finish();
                return false;
            }
        }
        const int n = columnCount();
        row.clear();
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            const PGresult* r = m_batch.get();
            if (m_types[i] == TFieldType::ftDateTime && !PQgetisnull(r, m_row, i)) {
                // Rows in date order repeat their dates: the last one read is kept, since
                // making a date-time asks the system's time zone each time.
                const QByteArray raw =
                    QByteArray::fromRawData(PQgetvalue(r, m_row, i), PQgetlength(r, m_row, i));
                if (raw != m_lastStamp) {
                    m_lastStampValue = readValue(r, m_row, i, m_oids[i], m_types[i]);
                    m_lastStamp = QByteArray(raw.constData(), raw.size());
                }
                row.push_back(m_lastStampValue);
                continue;
            }
            row.push_back(readValue(r, m_row, i, m_oids[i], m_types[i]));
        }
        ++m_row;
        return true;
    }

    int run() override {
        Result r = execute(QStringLiteral("%1"));
        const char* n = PQcmdTuples(r.get());
        return n && *n ? QByteArray(n).toInt() : 0;
    }

  private:
    // A place in the statement where a text stood: a parameter of its own.
    struct TextPlace {
        int position = 0;  // in m_effective
        int source = 0;    // the bound value's index
        Oid type = 0;      // 0: left for the server to type
    };

    // Writes m_effective: m_sql with each occurrence of a text as a parameter of its own,
    // numbered after the bound ones, so that each place is typed by what stands around it,
    // as Oracle converts a text where it is used ("$1 IS NULL OR n <= $1" gives no type
    // where $1 first stands). The bound parameter itself stays, unused, as TEXT.
    void splitTexts() {
        const int bound = static_cast<int>(m_values.size());
        m_places.clear();
        QString out;
        const QString& s = m_sql;
        for (int i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const int end = s.indexOf(c, i + 1);
                const int stop = end < 0 ? s.size() - 1 : end;
                out += s.mid(i, stop - i + 1);
                i = stop;
                continue;
            }
            if (c == QLatin1Char('$') && i + 1 < s.size() && s[i + 1].isDigit()) {
                int j = i + 1;
                while (j < s.size() && s[j].isDigit()) ++j;
                const int n = s.mid(i + 1, j - i - 1).toInt();
                if (n >= 1 && n <= bound && m_values[n - 1].isText) {
                    m_places.push_back({static_cast<int>(out.size()), n - 1, 0});
                    out += QStringLiteral("$%1").arg(bound + static_cast<int>(m_places.size()));
                } else {
                    out += s.mid(i, j - i);
                }
                i = j - 1;
                continue;
            }
            out += c;
        }
        m_effective = out;
    }

    // Types as TEXT the first text place still untyped at or after POSITION (1-based; 0
    // when the server gave none), where the server found no type; false when none is left.
    bool typeTextAt(int position) {
        for (TextPlace& p : m_places)
            if (p.type == 0 && p.position + 1 >= position) {
                p.type = kText;
                return true;
            }
        for (TextPlace& p : m_places)
            if (p.type == 0) {
                p.type = kText;
                return true;
            }
        return false;
    }

    // Types as TEXT the text place that MESSAGE names ("... parameter $7"), when it is one
    // still untyped.
    bool typeNamedText(const QString& message) {
        static const QRegularExpression named(QStringLiteral("\\$(\\d+)"));
        const auto m = named.match(message);
        if (!m.hasMatch()) return false;
        const int k = m.captured(1).toInt() - static_cast<int>(m_values.size()) - 1;
        if (k < 0 || k >= static_cast<int>(m_places.size()) || m_places[k].type != 0) return false;
        m_places[k].type = kText;
        return true;
    }

    // The types sent with the statement: texts as their places are typed so far.
    std::vector<Oid> sentTypes() const {
        std::vector<Oid> types;
        for (const Bound& b : m_values) types.push_back(b.isText ? Oid{kText} : b.type);
        for (const TextPlace& p : m_places) types.push_back(p.type);
        return types;
    }

    // Prepares the statement as the server's unnamed statement, letting it type every
    // parameter that nothing typed: where it finds no type, the text place there is typed
    // TEXT. Returns the parameters' types.
    std::vector<Oid> prepareUnnamed() {
        splitTexts();
        const QByteArray sql = m_effective.toUtf8();
        // Undetermined (42P18), polymorphic (42804) or ambiguous (42725) for want of a type.
        static const QStringList untyped = {QStringLiteral("42P18"), QStringLiteral("42804"),
                                            QStringLiteral("42725")};
        // The types found for the same statement and values before, on this connection.
        QString key = m_effective;
        for (const Oid t : sentTypes()) key += QLatin1Char(',') + QString::number(t);
        if (const std::vector<unsigned>* known = m_c.placeTypes(key))
            for (size_t k = 0; k < m_places.size() && k < known->size(); ++k)
                m_places[k].type = (*known)[k];
        // Inside a transaction (a run) a refused preparation would abort it: the attempts
        // that may be refused for want of a type run under a savepoint.
        const bool guarded = PQtransactionStatus(m_c.raw()) == PQTRANS_INTRANS &&
                             std::any_of(m_places.begin(), m_places.end(),
                                         [](const TextPlace& p) { return p.type == 0; });
        if (guarded) PQclear(PQexec(m_c.raw(), "SAVEPOINT velor_typing"));
        Result r;
        for (;;) {
            const std::vector<Oid> types = sentTypes();
            r.reset(PQprepare(m_c.raw(), "", sql.constData(), static_cast<int>(types.size()),
                              types.data()));
            if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) break;
            if (!untyped.contains(field(r.get(), PG_DIAG_SQLSTATE))) break;
            if (!typeNamedText(field(r.get(), PG_DIAG_MESSAGE_PRIMARY)) &&
                !typeTextAt(field(r.get(), PG_DIAG_STATEMENT_POSITION).toInt()))
                break;
            if (guarded) PQclear(PQexec(m_c.raw(), "ROLLBACK TO SAVEPOINT velor_typing"));
        }
        // A simple query drops the unnamed statement: the savepoint goes after its use.
        auto release = [&] {
            if (guarded) PQclear(PQexec(m_c.raw(), "RELEASE SAVEPOINT velor_typing"));
        };
        if (guarded && PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            const QString text = errorText(r.get(), m_c.raw());
            PQclear(PQexec(m_c.raw(), "ROLLBACK TO SAVEPOINT velor_typing"));
            release();
            throw EDatabaseError(text);
        }
        if (PQresultStatus(r.get()) == PGRES_COMMAND_OK && !m_places.empty()) {
            std::vector<unsigned> found;
            for (const TextPlace& p : m_places) found.push_back(p.type);
            m_c.rememberPlaceTypes(key, std::move(found));
        }
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get(), m_c.raw());
        Result d(PQdescribePrepared(m_c.raw(), ""));
        release();
        if (PQresultStatus(d.get()) != PGRES_COMMAND_OK) fail(d.get(), m_c.raw());
        std::vector<Oid> types(m_values.size() + m_places.size());
        for (int i = 0; i < PQnparams(d.get()) && i < static_cast<int>(types.size()); ++i)
            types[i] = PQparamtype(d.get(), i);
        return types;
    }

    // Runs TEXT, where %1 stands for the statement (itself, or in a DECLARE), with the
    // bound values typed as the server typed them.
    Result execute(const QString& text) {
        const std::vector<Oid> types = prepareUnnamed();
        const QByteArray sql = text.arg(m_effective).toUtf8();
        const int n = static_cast<int>(types.size());
        std::vector<const char*> values(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        const int bound = static_cast<int>(m_values.size());
        for (int i = 0; i < n; ++i) {
            const Bound& b = i < bound ? m_values[i] : m_values[m_places[i - bound].source];
            if (i < bound && b.isText) continue;  // its places carry it
            values[i] = b.null ? nullptr : b.text.constData();
            lengths[i] = static_cast<int>(b.text.size());
            formats[i] = b.binary ? 1 : 0;
        }
        Result r(PQexecParams(m_c.raw(), sql.constData(), n, types.data(), values.data(),
                              lengths.data(), formats.data(), 0));
        const ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get(), m_c.raw());
        return r;
    }

    void fetch() {
        const int rows = m_batchRows;
        m_batchRows = std::min(m_batchRows * 4, kMaxBatchRows);
        const QByteArray sql =
            QStringLiteral("FETCH FORWARD %1 FROM %2").arg(rows).arg(m_cursor).toUtf8();
        m_batch.reset(PQexec(m_c.raw(), sql.constData()));
        if (PQresultStatus(m_batch.get()) != PGRES_TUPLES_OK) {
            const QString text = errorText(m_batch.get(), m_c.raw());
            m_batch.reset();
            close();
            throw EDatabaseError(text);
        }
        m_row = 0;
        m_last = PQntuples(m_batch.get()) < rows;
    }

    void finish() {
        m_batch.reset();
        close();
    }

    void close() noexcept {
        if (!m_open) return;
        m_open = false;
        if (PQstatus(m_c.raw()) != CONNECTION_OK) return;
        // Inside a failed transaction block the cursor goes with the block.
        if (PQtransactionStatus(m_c.raw()) == PQTRANS_INERROR) return;
        const QByteArray sql = QStringLiteral("CLOSE %1").arg(m_cursor).toUtf8();
        PQclear(PQexec(m_c.raw(), sql.constData()));
    }

    PgConnection& m_c;
    QString m_sql;
    QString m_effective;  // m_sql with each place of a text a parameter of its own
    std::vector<TextPlace> m_places;
    QStringList m_names;
    std::vector<Bound> m_values;
    QString m_cursor;
    bool m_open = false;
    Result m_batch;
    int m_batchRows = kFirstBatchRows;  // rows the next FETCH asks for
    QByteArray m_lastStamp;             // the last date-time text read, and its value
    QVariant m_lastStampValue;
    int m_row = 0;
    bool m_last = false;
    QStringList m_labels;
    std::vector<Oid> m_oids;
    std::vector<TFieldType> m_types;
};

}  // namespace

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo,
                                                 const ConnectOptions& options) {
    const std::string target = conninfo.toStdString();
    std::unique_ptr<PgConnection> c(new PgConnection());
    c->m_session = options.sessionName;
    try {
        c->m_pg = std::make_unique<server::pg::PgConnection>(target, options.user.toStdString());
    } catch (const server::DbError& e) {
        throw EDatabaseError(QString::fromUtf8(e.what()));
    }
    c->m_conn = c->m_pg->get();
    const QString login = QString::fromUtf8(PQuser(c->m_conn));
    const QString host = QString::fromUtf8(PQhost(c->m_conn));
    c->m_server =
        QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(QString::fromUtf8(QUrl::toPercentEncoding(login)),
                 host.startsWith(QLatin1Char('/'))
                     ? QString::fromUtf8(QUrl::toPercentEncoding(host))
                     : host,
                 QString::fromUtf8(PQport(c->m_conn)),
                 QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(PQdb(c->m_conn)))));
    // The waits: a statement and a lock wait end after the defaults unless the connection
    // (options=-c statement_timeout=..., PGOPTIONS) or the server's settings chose others.
    const QByteArray opening =
        QStringLiteral(
            "SELECT set_config('statement_timeout', CASE current_setting('statement_timeout') "
            "WHEN '0' THEN '%1' ELSE current_setting('statement_timeout') END, false), "
            "set_config('lock_timeout', CASE current_setting('lock_timeout') WHEN '0' THEN '%2' "
            "ELSE current_setting('lock_timeout') END, false); "
            "SELECT velor.abre_sessao(), velor.sessao_somente_leitura()::int")
            .arg(QLatin1String(kDefaultStatementTimeout), QLatin1String(kDefaultLockTimeout))
            .toUtf8();
    Result r(PQexec(c->m_conn, opening.constData()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        const QString why = errorText(r.get(), c->m_conn);
        if (field(r.get(), PG_DIAG_SQLSTATE) == QLatin1String("3F000") ||
            field(r.get(), PG_DIAG_SQLSTATE) == QLatin1String("42883"))
            throw EDatabaseError(
                QStringLiteral("O banco de dados %1 não é um banco de dados deste sistema (%2)")
                    .arg(QString::fromStdString(server::pg::describe(target)), why));
        throw EDatabaseError(why);
    }
    c->m_readOnly = QByteArray(PQgetvalue(r.get(), 0, 1)) == "1";
    if (!c->m_readOnly) server::pg::addLedgerIndex(c->m_conn);
    return c;
}

PgConnection::~PgConnection() = default;

QString PgConnection::serverName() const { return m_server; }

QString PgConnection::user() const { return QString::fromUtf8(PQuser(m_conn)).toUpper(); }

std::unique_ptr<Cursor> PgConnection::prepare(const QString& sql, const QStringList& params) {
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw EDatabaseError(
            QStringLiteral("ORA-03114: não conectado ao servidor %1 (%2)")
                .arg(QString::fromStdString(server::pg::describe(m_server.toStdString())),
                     QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()));
    return std::make_unique<PgCursor>(*this, sql, params);
}

void PgConnection::exec(const QString& sql) {
    Result r(PQexec(m_conn, sql.toUtf8().constData()));
    const ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get(), m_conn);
}

void PgConnection::beginUnit() {
    m_ownTransaction = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    exec(m_ownTransaction ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT ora_block"));
}

void PgConnection::commitUnit() {
    exec(m_ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ora_block"));
}

void PgConnection::rollbackUnit() noexcept {
    // Runs while another error is on its way: that error is the one to report.
    if (m_ownTransaction) {
        PQclear(PQexec(m_conn, "ROLLBACK"));
    } else {
        PQclear(PQexec(m_conn, "ROLLBACK TO ora_block"));
        PQclear(PQexec(m_conn, "RELEASE ora_block"));
    }
}

bool PgConnection::beginReadRun() {
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) return false;
    // The snapshot is taken by the first statement after BEGIN: taken here, at the start.
    exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SELECT 1"));
    return true;
}

void PgConnection::endReadRun() noexcept {
    const PGTransactionStatusType st = PQtransactionStatus(m_conn);
    if (st == PQTRANS_INTRANS)
        PQclear(PQexec(m_conn, "COMMIT"));
    else if (st == PQTRANS_INERROR)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

void PgConnection::setRole(const QString& role, const QString& password) {
    const QByteArray r = role.toUtf8(), p = password.toUtf8();
    const char* values[] = {r.constData(), p.isEmpty() ? nullptr : p.constData()};
    Result res(PQexecParams(m_conn, "SELECT velor.set_role($1::text, $2::text)", 2, nullptr, values,
                            nullptr, nullptr, 0));
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) fail(res.get(), m_conn);
}

TFieldType PgConnection::typeOf(unsigned oid) {
    for (const auto& [o, t] : m_types)
        if (o == oid) return t;
    const QByteArray id = QByteArray::number(oid);
    const char* values[] = {id.constData()};
    Result r(PQexecParams(m_conn,
                          "SELECT t.typcategory, b.typname FROM pg_type t LEFT JOIN pg_type b "
                          "ON b.oid = t.typbasetype WHERE t.oid = $1::oid",
                          1, nullptr, values, nullptr, nullptr, 0));
    TFieldType t = TFieldType::ftString;
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        const char category = PQgetvalue(r.get(), 0, 0)[0];
        if (category == 'N') t = TFieldType::ftFloat;
        if (category == 'D') t = TFieldType::ftDateTime;
    }
    m_types.emplace_back(oid, t);
    return t;
}

const std::vector<unsigned>* PgConnection::placeTypes(const QString& key) const {
    const auto it = m_placeTypes.constFind(key);
    return it == m_placeTypes.constEnd() ? nullptr : &*it;
}

void PgConnection::rememberPlaceTypes(const QString& key, std::vector<unsigned> types) {
    if (m_placeTypes.size() > 500) m_placeTypes.clear();  // statements typed by hand
    m_placeTypes.insert(key, std::move(types));
}

QString PgConnection::nextCursorName() { return QStringLiteral("velor_c%1").arg(++m_cursors); }

}  // namespace db
