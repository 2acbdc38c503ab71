// The access layer over the engine connection: datasets read row by row, queries whose
// Oracle text goes through the dialect layer, parameters, data sources and the database
// component with its alias registry.
#include "platform/db/DB.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/db/Engine.h"
#include "platform/db/OracleDialect.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"

// ====================================================================== helpers
namespace {

// Binds every bind variable of the statement from the parameters; a name without a
// value is an error that names it.
void bindParams(db::Cursor& cursor, TParams& params) {
    for (const QString& name : cursor.parameterNames()) {
        // The lookup ignores case. Parameters the statement does not name are never visited, so
        // leftovers do no harm.
        TParam* p = params.FindParam(name);
        // Bound is not the same as non-null: a parameter set to null passes here, one that was
        // never given a value does not.
        if (!p || !p->Bound())
            throw EDatabaseError(
                QStringLiteral("Parâmetro '%1' sem valor definido").arg(p ? p->Name() : name));
        // A null travels as an invalid QVariant together with its type, so the cursor still learns
        // which type was meant.
        cursor.bind(name, p->IsNull() ? QVariant() : p->Value(), p->DataType());
    }
}

// A function-local static is built on first use, so a TDatabase with static storage can register
// itself whatever the initialisation order. The pointers are not owned: the constructor adds one
// and the destructor takes it out, which keeps the list in order of construction.
std::vector<TDatabase*>& registry() {
    static std::vector<TDatabase*> r;
    return r;
}

// Opens a closed database on demand, so running a query can connect. The returned pointer belongs
// to the database layer and must not be deleted by the caller.
db::Connection* connectionFor(const QString& alias) {
    TDatabase* db = TDatabase::FindDatabase(alias);
    if (!db) throw EDatabaseError(QStringLiteral("Banco de dados '%1' não encontrado").arg(alias));
    if (!db->Connected()) db->Open();
    return db->Connection();
}

oracle::Target targetOf(const db::Connection* c) {
    // No connection counts as SQLite, which lets TranslatedSQL work for a closed or unknown
    // database.
    if (!c || c->kind() != db::EngineKind::PostgreSQL) return oracle::Target::SQLite;
    return c->readOnlySession() ? oracle::Target::PostgreSQLReadOnly : oracle::Target::PostgreSQL;
}

const oracle::Catalog& engineRoutines() { return db::EngineCatalog(); }

// The out flag separates "a different number" from "not a number at all"; both return false.
// Equality is exact, without tolerance: a cell holding 0.1 + 0.2 does not match 0.3.
bool sameNumber(const QVariant& cell, const QVariant& value, bool& comparable) {
    comparable = false;
    double v = 0;
    const int t = value.typeId();
    if (t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int ||
        t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong) {
        v = value.toDouble();
    } else if (t == QMetaType::QString) {
        if (!TryStrToFloat(value.toString(), v)) {
            // Second attempt in the C locale, where the decimal separator is a point.
            bool ok = false;
            v = value.toString().toDouble(&ok);
            if (!ok) return false;
        }
    } else {
        return false;
    }
    comparable = true;
    return cell.toDouble() == v;
}

}  // namespace

const oracle::Catalog& db::EngineCatalog() {
    // Built once, on the first call, and then shared by reference for the rest of the run. The
    // texts are copied into QStrings here, so translation does not convert them again for every
    // statement.
    static const oracle::Catalog catalog = [] {
        const server::Catalog& from = server::catalog();
        auto text = [](std::string_view v) {
            // The length is passed explicitly because a string_view need not end in a null
            // character.
            return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
        };
        oracle::Catalog c;
        // The two predicates stay live calls into the server code, unlike the lists below, which
        // are copied.
        c.isRoutine = [](std::string_view n) { return server::isRoutine(n); };
        c.isProcedure = [](std::string_view n) { return server::isProcedure(n); };
        for (std::string_view s : from.schemas) c.schemas << text(s);
        for (const auto& t : from.sessionTables)
            c.sessionTables.push_back(
                {text(t.oracle), text(t.server), text(t.readOnly), text(t.key), t.writable});
        for (const auto& r : from.inlined)
            c.inlined.push_back({text(r.name), r.arguments, r.nullsFrom, text(r.serverBody)});
        c.readOnlyInsert = text(from.readOnlyInsert);
        c.readOnlyRemove = text(from.readOnlyRemove);
        return c;
    }();
    return catalog;
}

// ====================================================================== TParam(s)
void TParam::SetAsString(const QString& v) {
    m_type = TFieldType::ftString;
    // Empty text becomes null, as in Oracle, where '' and NULL are the same. The parameter still
    // counts as bound and keeps the string type.
    m_value = v.isEmpty() ? QVariant() : QVariant(v);
    m_bound = true;
}
void TParam::SetAsFloat(double v) {
    m_type = TFieldType::ftFloat;
    m_value = v;
    m_bound = true;
}
void TParam::SetAsInteger(int v) {
    m_type = TFieldType::ftInteger;
    m_value = v;
    m_bound = true;
}
void TParam::SetAsDateTime(TDateTime v) {
    m_type = TFieldType::ftDateTime;
    m_value = DateTimeToQDateTime(v);
    m_bound = true;
}
// Takes the parameter type from the type held in the variant, so passing an int or a double
// decides what the cursor is told.
void TParam::SetValue(const QVariant& v) {
    m_bound = true;
    switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_type = TFieldType::ftUnknown;
            m_value = QVariant();
            return;
        case QMetaType::QString:
            // Goes through SetAsString so that the rule of empty text as null holds here too.
            SetAsString(v.toString());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            m_type = TFieldType::ftFloat;
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            m_type = TFieldType::ftDateTime;
            break;
        case QMetaType::QByteArray:
            m_type = TFieldType::ftBlob;
            break;
        // Everything not listed above, such as bool or a 64-bit integer, is labelled an integer;
        // the value itself is stored unconverted.
        default:
            m_type = TFieldType::ftInteger;
            break;
    }
    // A null variant that has a type, such as a null QDateTime, keeps the type chosen above and
    // loses just its value.
    m_value = v.isNull() ? QVariant() : v;
}
void TParam::Clear() {
    m_value = QVariant();
    // Clearing means "null on purpose": without the flag bindParams would reject the parameter as
    // having no value. The type is left as it was.
    m_bound = true;
}

TParam* TParams::FindParam(const QString& name) {
    for (auto& p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Fits the list to a new statement while keeping what was already set. Going from A, B to B, C
// moves the object of B over with its value, destroys A and creates C. A pointer to B therefore
// stays good, one to A does not.
void TParams::Rebuild(const QStringList& names) {
    std::vector<std::unique_ptr<TParam>> next;
    for (const QString& n : names) {
        std::unique_ptr<TParam> kept;
        // Entries already moved out are null, hence the test of p; a name that occurs twice gets
        // the old object once and a new one the second time.
        for (auto& p : m_items)
            if (p && p->Name().compare(n, Qt::CaseInsensitive) == 0) kept = std::move(p);
        next.push_back(kept ? std::move(kept) : std::make_unique<TParam>(n));
    }
    m_items = std::move(next);
}

// ====================================================================== TDataSet
struct TDataSet::Impl {
    bool active = false;
    TDataSetState state = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> fields;
    // The rows fetched so far, not the whole result. Next drops those behind the current one when
    // UniDirectional is set, which shifts the indexes.
    std::vector<std::vector<QVariant>> rows;
    // Fills the next row and returns false at the end. For a TQuery it also owns the cursor, so
    // setting it to null releases the statement.
    std::function<bool(std::vector<QVariant>&)> read;
    bool fetchedAll = true;
    // Index into rows, or -1 when there is no current record.
    int cur = -1;
    bool eof = true;
    bool bof = true;
    // The current row as it was when Edit began, for Cancel.
    std::vector<QVariant> backup;
    std::vector<std::pair<int, std::function<void(TDataEvent)>>> listeners;
    int nextListener = 1;
    // Back pointers to the attached sources, so that the destructor can detach them.
    std::vector<TDataSource*> sources;
    TDatabase* database = nullptr;  // the database this dataset is open on
    int rowsAffected = 0;
};

struct TDatabase::Impl {
    std::unique_ptr<db::Connection> own;
    // A connection taken over through SetHandle. It is not owned, so Close forgets it without
    // destroying it.
    db::Connection* adopted = nullptr;
    // The datasets open on this database: TQuery::OpenSource adds them, TDataSet::Close removes
    // them.
    std::vector<TDataSet*> dataSets;
    QStringList accepted;  // the parameter list as last accepted
    // Set while the OnChange handler puts the old list back, so that it does not react to its own
    // change.
    bool restoring = false;
};

TDataSet::TDataSet() : d(std::make_unique<Impl>()) {}

TDataSet::~TDataSet() {
    Close();
    for (TDataSource* s : d->sources) {
        // Without this a source outliving the dataset would later call RemoveListener on a
        // destroyed object.
        s->m_dataSet = nullptr;
        s->m_link = -1;
    }
}

void TDataSet::Open() {
    if (d->active) return;
    // Runs before any member changes, so an exception here leaves the dataset closed.
    Source src = OpenSource();
    d->fields.clear();
    for (size_t i = 0; i < src.names.size(); ++i)
        d->fields.push_back(
            std::make_unique<TField>(this, src.names[i], src.types[i], static_cast<int>(i)));
    d->rows.clear();
    d->read = std::move(src.read);
    // Must be false before the fetch below, since FetchMore reads nothing once the end is marked.
    d->fetchedAll = false;
    d->active = true;
    d->state = TDataSetState::dsBrowse;
    try {
        // One row is read at once so that Eof and IsEmpty are right straight after opening; the
        // rest follows on demand.
        FetchMore(1);
    } catch (...) {
        // The dataset is already marked active, so Close undoes the fields, the reader and the
        // entry in the database. Listeners get deClose although no deOpen was sent.
        Close();
        throw;
    }
    d->cur = d->rows.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.empty();
    notify(TDataEvent::deOpen);
    if (AfterOpen) AfterOpen(*this);
    if (AfterScroll) AfterScroll(*this);
}

// Returns to the state before Open. The fields are destroyed, so a TField pointer must be fetched
// again after reopening.
void TDataSet::Close() {
    if (!d->active) return;
    d->read = nullptr;
    d->rows.clear();
    d->fields.clear();
    d->backup.clear();
    d->fetchedAll = true;
    d->cur = -1;
    d->eof = d->bof = true;
    d->active = false;
    d->state = TDataSetState::dsInactive;
    if (d->database) {
        auto& list = d->database->d->dataSets;
        // CloseDataSets relies on this removal: its loop ends when the list is empty.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        d->database = nullptr;
    }
    // Sent last, so listeners already see a closed dataset.
    notify(TDataEvent::deClose);
}

bool TDataSet::Active() const { return d->active; }
TDataSetState TDataSet::State() const { return d->state; }

int TDataSet::FetchedCount() const { return static_cast<int>(d->rows.size()); }
bool TDataSet::FetchedAll() const { return d->fetchedAll; }

// Appends up to the given number of rows and leaves the current record alone. The result says
// whether at least one came: asked for 256 with 10 left, it returns true and marks the end, and
// the next call returns false.
bool TDataSet::FetchMore(int rows) {
    int got = 0;
    while (got < rows && !d->fetchedAll && d->read) {
        std::vector<QVariant> row;
        if (!d->read(row)) {
            d->fetchedAll = true;
            d->read = nullptr;  // releases the statement
            break;
        }
        d->rows.push_back(std::move(row));
        ++got;
    }
    return got > 0;
}

static void requireActive(const TDataSet& ds) {
    if (!ds.Active())
        throw EDatabaseError(
            QStringLiteral("Operação não permitida num conjunto de dados fechado"));
}

void TDataSet::First() {
    requireActive(*this);
    // Goes to the oldest row still held; with UniDirectional that need not be the first row of the
    // result.
    d->cur = d->rows.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.empty();
    notify(TDataEvent::deMove);
    if (AfterScroll) AfterScroll(*this);
}

void TDataSet::Next() {
    requireActive(*this);
    // Frees the rows already passed, so a long one-way read holds few in memory. With the current
    // row at index 1 of 2, row 0 goes and the current one becomes index 0.
    if (UniDirectional && d->cur > 0) {
        d->rows.erase(d->rows.begin(), d->rows.begin() + d->cur);
        d->cur = 0;
    }
    if (d->cur + 1 >= static_cast<int>(d->rows.size())) FetchMore(1);
    if (d->cur + 1 < static_cast<int>(d->rows.size())) {
        ++d->cur;
        d->bof = false;
        d->eof = false;
        notify(TDataEvent::deMove);
        if (AfterScroll) AfterScroll(*this);
    } else {
        // The cursor stays on the last row and no event is sent. Eof turns true only on this
        // failed step, so a loop that tests Eof and then calls Next handles the last row too.
        d->eof = true;
    }
}

void TDataSet::Prior() {
    requireActive(*this);
    if (d->cur > 0) {
        --d->cur;
        d->bof = false;
        d->eof = false;
        notify(TDataEvent::deMove);
        if (AfterScroll) AfterScroll(*this);
    } else {
        // The mirror of Next: the first row stays current, and Bof tells that there is nothing
        // before it.
        d->bof = true;
    }
}

void TDataSet::Last() {
    requireActive(*this);
    // Loads the whole remaining result into memory, since the last row is not known before the end
    // is met.
    while (FetchMore(256)) {
    }
    d->cur = static_cast<int>(d->rows.size()) - 1;
    d->eof = true;
    d->bof = d->rows.empty();
    notify(TDataEvent::deMove);
    if (AfterScroll) AfterScroll(*this);
}

void TDataSet::MoveBy(int distance) {
    // Steps one record at a time, so listeners and AfterScroll run for every record passed, and
    // the walk stops early at either end.
    for (; distance > 0 && !Eof(); --distance) Next();
    for (; distance < 0 && !Bof(); ++distance) Prior();
}

// A closed dataset is at both ends at once, so loops over it finish immediately.
bool TDataSet::Eof() const { return !d->active || d->eof; }
bool TDataSet::Bof() const { return !d->active || d->bof; }
bool TDataSet::IsEmpty() const { return !d->active || d->rows.empty(); }

int TDataSet::RecordCount() {
    if (!d->active) return 0;
    // Reads the remaining rows to be able to count them, which can be slow on a large result; the
    // current record does not move.
    while (FetchMore(256)) {
    }
    return static_cast<int>(d->rows.size());
}

// Counts from 1 among the rows held; 0 means no current record.
int TDataSet::RecNo() const { return d->cur + 1; }

void TDataSet::SetRecNo(int recNo) {
    requireActive(*this);
    if (recNo < 1) return;
    // Fetches up to the wanted record. If the result is shorter, the call returns below without
    // moving, but the rows read stay loaded.
    while (static_cast<int>(d->rows.size()) < recNo && FetchMore(1)) {
    }
    if (recNo > static_cast<int>(d->rows.size())) return;
    d->cur = recNo - 1;
    d->bof = d->eof = false;
    notify(TDataEvent::deMove);
    if (AfterScroll) AfterScroll(*this);
}

// Searches from the first held row, not from the current one, and fetches as it goes. When nothing
// matches, the whole result has been loaded and the current record is unchanged. An unknown field
// name throws.
bool TDataSet::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive) {
    requireActive(*this);
    const int f = FieldByName(fieldName).Index();
    for (size_t r = 0;; ++r) {
        if (r >= d->rows.size() && !FetchMore(1)) return false;
        // Taken anew on each pass, because fetching can reallocate the row list and end older
        // references.
        const QVariant& cell = d->rows[r][f];
        bool match = false;
        const bool cellNull = !cell.isValid() || cell.isNull();
        const bool valueNull = !value.isValid() || value.isNull();
        if (cellNull || valueNull) {
            // Null matches null and nothing else, unlike in SQL, where such a comparison is not
            // true.
            match = cellNull && valueNull;
        } else if (cell.typeId() == QMetaType::Double) {
            bool comparable = false;
            // A search value that is no number is simply a mismatch, so the flag is not looked at.
            match = sameNumber(cell, value, comparable);
        } else if (cell.typeId() == QMetaType::QDateTime &&
                   value.typeId() == QMetaType::QDateTime) {
            match = cell.toDateTime() == value.toDateTime();
        } else {
            // Other types are compared as whole texts; this is the one branch where
            // caseInsensitive has an effect.
            match =
                cell.toString().compare(VarToStr(value), caseInsensitive ? Qt::CaseInsensitive
                                                                         : Qt::CaseSensitive) == 0;
        }
        if (match) {
            d->cur = static_cast<int>(r);
            d->bof = d->eof = false;
            notify(TDataEvent::deMove);
            if (AfterScroll) AfterScroll(*this);
            return true;
        }
    }
}

int TDataSet::FieldCount() const { return static_cast<int>(d->fields.size()); }

TField& TDataSet::Fields(int i) {
    if (i < 0 || i >= FieldCount())
        throw EDatabaseError(QStringLiteral("Índice de campo fora dos limites (%1)").arg(i));
    return *d->fields[i];
}

TField* TDataSet::FindField(const QString& name) {
    for (auto& f : d->fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
}

// Out-of-range positions give an invalid variant instead of an exception. CurrentValue depends on
// this when the current index is -1, so fields of an empty dataset read as null.
QVariant TDataSet::ValueAt(int row, int field) const {
    if (row < 0 || row >= static_cast<int>(d->rows.size()) || field < 0 || field >= FieldCount())
        return QVariant();
    return d->rows[row][field];
}

QVariant TDataSet::CurrentValue(int field) const { return ValueAt(d->cur, field); }

void TDataSet::Edit() {
    requireActive(*this);
    if (d->cur < 0) throw EDatabaseError(QStringLiteral("Não há registro para editar"));
    // A second Edit keeps the first backup; copying again would make Cancel restore half-edited
    // values.
    if (d->state == TDataSetState::dsEdit) return;
    d->backup = d->rows[d->cur];
    d->state = TDataSetState::dsEdit;
}

// Accepts the values in the fetched rows and drops the backup; no statement is sent to the
// database.
void TDataSet::Post() {
    if (d->state != TDataSetState::dsEdit) return;
    d->state = TDataSetState::dsBrowse;
    d->backup.clear();
    notify(TDataEvent::deChange);
}

void TDataSet::Cancel() {
    if (d->state != TDataSetState::dsEdit) return;
    d->rows[d->cur] = d->backup;
    d->backup.clear();
    d->state = TDataSetState::dsBrowse;
    notify(TDataEvent::deChange);
}

int TDataSet::AddListener(std::function<void(TDataEvent)> listener) {
    const int id = d->nextListener++;
    d->listeners.emplace_back(id, std::move(listener));
    return id;
}

void TDataSet::RemoveListener(int id) {
    auto& l = d->listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const auto& p) { return p.first == id; }),
            l.end());
}

void TDataSet::notify(TDataEvent event) {
    // An added listener is first called for the next event, because this round runs over the copy.
    const auto copy = d->listeners;  // a listener may remove itself
    for (const auto& [id, fn] : copy)
        if (fn) fn(event);
}

// ====================================================================== TField
TField::TField(TDataSet* owner, QString name, TFieldType type, int index)
    : m_owner(owner), m_name(std::move(name)), m_type(type), m_index(index) {}

// Looked up on every call, so a TField always follows the current record.
QVariant TField::Value() const { return m_owner->CurrentValue(m_index); }

bool TField::IsNull() const {
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// The other readers treat null as 0 or empty bytes; here it gives a null QString, and IsNull is
// the way to tell it from real content.
QString TField::AsString() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
        case QMetaType::Double:
            return FloatToStr(v.toDouble());
        case QMetaType::QDateTime:
            return DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
        case QMetaType::QByteArray:
            return QString::fromUtf8(v.toByteArray());
        default:
            return v.toString();
    }
}

double TField::AsFloat() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(v.toDateTime());
        case QMetaType::QString: {
            const QString t = v.toString().trimmed();
            double out = 0;
            // The form accepted by TryStrToFloat goes first, then the C locale; text that fits
            // neither falls through to the exception.
            if (TryStrToFloat(t, out)) return out;
            bool ok = false;
            out = t.toDouble(&ok);
            if (ok) return out;
            [[fallthrough]];
        }
        default:
            throw EDatabaseError(
                QStringLiteral("'%1' não é um valor numérico válido para o campo '%2'")
                    .arg(v.toString(), m_name));
    }
}

namespace {

[[noreturn]] void amountOverflow() {
    throw EDatabaseError(QString::fromUtf8(db::kAmountOverflowText));
}

// The range test precedes the rounding because llround has no defined result for a value that does
// not fit. Halves go away from zero: 0.125 gives 13 cents and -0.125 gives -13.
std::int64_t centsOfDouble(double d) {
    if (!std::isfinite(d) || std::fabs(d) * 100.0 > static_cast<double>(db::kMaxAmountCents))
        amountOverflow();
    // Within the bound the product lies within a small fraction of a cent of the exact one.
    return std::llround(d * 100.0);
}

// The cents of a plain decimal text ("-1234.5", "0,07"); nullopt when it is not one.
std::optional<std::int64_t> centsOfText(const QString& t) {
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    std::int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + t[i].digitValue();
        // Tested after every digit, so a very long number is refused before the 64-bit value can
        // overflow.
        if (whole > db::kMaxAmountCents / 100) amountOverflow();
    }
    int frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        for (++i; i < t.size() && t[i].isDigit(); ++i, ++fracDigits) {
            // Two decimals are kept and the third alone decides the rounding, which is enough for
            // halves upwards: "0.995" has frac 99 and rounds up to 100 cents, while "1.2349" stays
            // at 123.
            if (fracDigits < 2)
                frac = frac * 10 + t[i].digitValue();
            else if (fracDigits == 2)
                roundUp = t[i].digitValue() >= 5;
        }
    }
    // Leftover characters or a lack of digits mean it is not a plain decimal. "1.234,56" stops at
    // the comma and is refused, whereas ",5" is accepted as 50 cents.
    if (i != t.size() || digits + fracDigits == 0) return std::nullopt;
    // A single decimal counts tenths: "-1234.5" has frac 5, made 50, which gives -123450 cents.
    if (fracDigits == 1) frac *= 10;
    std::int64_t cents = whole * 100 + frac + (roundUp ? 1 : 0);
    // Needed besides the test in the loop, because the decimals and the rounding can still pass
    // the limit.
    if (cents > db::kMaxAmountCents) amountOverflow();
    return negative ? -cents : cents;
}

}  // namespace

// Integers and plain decimal texts are converted in integer arithmetic, without a detour through
// double; null is 0.
std::int64_t TField::AsCents() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::Double:
            return centsOfDouble(v.toDouble());
        case QMetaType::LongLong:
        case QMetaType::Int: {
            const qlonglong n = v.toLongLong();
            // Checked before multiplying, so the product cannot overflow.
            if (n > db::kMaxAmountCents / 100 || n < -db::kMaxAmountCents / 100) amountOverflow();
            return n * 100;
        }
        case QMetaType::QString:
            // Text in another form, such as one with an exponent, goes on to AsFloat, which throws
            // if it is no number either.
            if (auto c = centsOfText(v.toString().trimmed())) return *c;
            [[fallthrough]];
        default:
            return centsOfDouble(AsFloat());
    }
}

int TField::AsInteger() const {
    const double f = AsFloat();
    // Rounds instead of truncating, halves away from zero: 2.5 gives 3. The range is tested before
    // the cast, which is undefined for a double that does not fit an int.
    const double r = std::round(f);
    if (r > 2147483647.0 || r < -2147483648.0)
        throw EDatabaseError(
            QStringLiteral("Valor fora da faixa de inteiros no campo '%1'").arg(m_name));
    return static_cast<int>(r);
}

TDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(v.toDateTime());
        case QMetaType::Double:
            // A number is taken as a TDateTime already.
            return v.toDouble();
        case QMetaType::QString: {
            const QString t = v.toString().trimmed();
            // The ISO form is tried before the format of TryStrToDate.
            if (auto d = oracle::parseIsoDateTime(t)) return QDateTimeToDateTime(*d);
            TDateTime out = 0;
            if (TryStrToDate(t, out)) return out;
            [[fallthrough]];
        }
        default:
            throw EDatabaseError(QStringLiteral("'%1' não é uma data válida para o campo '%2'")
                                     .arg(v.toString(), m_name));
    }
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return QByteArray();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return AsString().toUtf8();
}

void TField::SetValue(const QVariant& value) {
    TDataSet::Impl& d = *m_owner->d;
    if (!d.active || d.cur < 0)
        throw EDatabaseError(QStringLiteral("Não há registro atual para o campo '%1'").arg(m_name));
    QVariant v = value;
    // The same rule as for parameters: empty text is stored as null.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) v = QVariant();
    // Changes the fetched row in memory and nothing in the database.
    d.rows[d.cur][m_index] = v;
    m_owner->notify(TDataEvent::deChange);
}

// ====================================================================== TQuery
TQuery::TQuery() {
    // Runs on every change of the text. The open rows belong to the old statement, so they are
    // closed, and Rebuild keeps the values of parameters whose names remain.
    SQL.OnChange = [this] {
        Close();
        Params.Rebuild(oracle::parameterNames(SQL.Text()));
    };
}

// Closing here lets listeners hear deClose while the object is still a TQuery; the Close in the
// base destructor then finds nothing to do.
TQuery::~TQuery() { Close(); }

int TQuery::RowsAffected() const { return d->rowsAffected; }

QString TQuery::TranslatedSQL() const {
    // Looks the database up without opening it, so showing the translation never connects.
    const TDatabase* db = TDatabase::FindDatabase(DatabaseName);
    const oracle::Translation t =
        oracle::translate(SQL.Text(), engineRoutines(), targetOf(db ? db->Connection() : nullptr));
    // The password of the role is left out of the text.
    if (t.kind == oracle::StatementKind::SetRole) return QStringLiteral("SET ROLE ") + t.role;
    QStringList parts;
    for (const QString& s : t.statements) parts << s;
    return parts.join(QStringLiteral(";\n"));
}

TDataSet::Source TQuery::OpenSource() {
    db::Connection* conn = connectionFor(DatabaseName);
    const oracle::Translation t = oracle::translate(SQL.Text(), engineRoutines(), targetOf(conn));
    if (t.kind != oracle::StatementKind::Query)
        throw EDatabaseError(QStringLiteral("A instrução não retorna linhas: use ExecSQL"));
    // Shared ownership, because the reader below is stored in a std::function, which needs a
    // copyable capture.
    std::shared_ptr<db::Cursor> cursor = conn->prepare(t.statements.front(), t.paramNames);
    bindParams(*cursor, Params);
    cursor->open();
    Source src;
    for (int i = 0; i < cursor->columnCount(); ++i) {
        src.names.push_back(cursor->columnName(i));
        src.types.push_back(cursor->columnType(i));
    }
    // The reader keeps the cursor alive after this method returns, until the end of the rows or
    // Close.
    src.read = [cursor](std::vector<QVariant>& row) { return cursor->next(row); };
    // Registered with its database while open.
    TDatabase* db = TDatabase::FindDatabase(DatabaseName);
    // Done after every step that can fail on the statement, so a failed open leaves no entry
    // behind.
    d->database = db;
    db->d->dataSets.push_back(this);
    return src;
}

void TQuery::ExecSQL() {
    // Any rows still open from this query are given up before its statement runs.
    Close();
    db::Connection* conn = connectionFor(DatabaseName);
    const oracle::Translation t = oracle::translate(SQL.Text(), engineRoutines(), targetOf(conn));
    d->rowsAffected = 0;
    // A role change is carried out by the connection itself and is never prepared as a statement.
    if (t.kind == oracle::StatementKind::SetRole) {
        conn->setRole(t.role, t.password);
        return;
    }
    auto run = [&](const QString& sql) {
        std::unique_ptr<db::Cursor> cursor = conn->prepare(sql, t.paramNames);
        bindParams(*cursor, Params);
        // Adds up over a block: statements touching 3 and 4 rows report 7.
        d->rowsAffected += cursor->run();
    };
    if (t.kind != oracle::StatementKind::Block) {
        run(t.statements.front());
        // A query may be run here, but its rows are not affected rows, so the count returns to 0.
        if (t.kind == oracle::StatementKind::Query) d->rowsAffected = 0;
        return;
    }
    // A block is one unit: all of it or nothing.
    conn->beginUnit();
    try {
        for (const QString& s : t.statements) run(s);
    } catch (...) {
        // Undoes the statements of the block that had already run, then passes the error on.
        conn->rollbackUnit();
        throw;
    }
    conn->commitUnit();
}

// ====================================================================== TDataSource
TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() { SetDataSet(nullptr); }

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet) return;
    if (m_dataSet) {
        // Both links go together: the listener captures this source, and the list lets the dataset
        // write to it on destruction. Either one left behind would refer to a dead source.
        m_dataSet->RemoveListener(m_link);
        auto& s = m_dataSet->d->sources;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    m_dataSet = dataSet;
    m_link = -1;
    if (m_dataSet) {
        m_dataSet->d->sources.push_back(this);
        // Relays the dataset's events, first to OnDataChange and then to the source's own
        // listeners. These stay registered when the source moves to another dataset.
        m_link = m_dataSet->AddListener([this](TDataEvent e) {
            if (OnDataChange) OnDataChange(e);
            const auto copy = m_listeners;
            for (const auto& [id, fn] : copy)
                if (fn) fn(e);
        });
    }
}

int TDataSource::AddListener(std::function<void(TDataEvent)> listener) {
    const int id = m_next++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void TDataSource::RemoveListener(int id) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const auto& p) { return p.first == id; }),
                      m_listeners.end());
}

// ====================================================================== TDatabase
TDatabase::TDatabase() : d(std::make_unique<Impl>()) {
    registry().push_back(this);
    Params.OnChange = [this] {
        if (d->restoring) return;
        if (Connected()) {
            d->restoring = true;
            // Puts the last accepted list back before throwing, so the parameters keep describing
            // the connection that is open.
            Params.Assign(d->accepted);
            d->restoring = false;
            throw EDatabaseError(QStringLiteral(
                "Não é possível alterar os parâmetros de um banco de dados conectado"));
        }
        d->accepted = Params.Lines();
    };
}

TDatabase::~TDatabase() {
    // Comes before leaving the registry, so listeners told of the closing can still find the
    // database by its alias.
    Close();
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

bool TDatabase::Connected() const { return d->own || d->adopted; }

// Never both at once: Open does nothing when connected, and SetHandle closes before adopting.
db::Connection* TDatabase::Connection() const { return d->own ? d->own.get() : d->adopted; }

// The address of the connection as a number, 0 when closed. It has meaning within this process and
// while that connection exists.
std::uintptr_t TDatabase::Handle() const { return reinterpret_cast<std::uintptr_t>(Connection()); }

void TDatabase::Open() {
    if (Connected()) return;
    QString path = Params.Values(QStringLiteral("SERVER NAME"));
    // PATH is the fallback when SERVER NAME is empty.
    if (path.isEmpty()) path = Params.Values(QStringLiteral("PATH"));
    if (path.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Banco de dados '%1': parâmetro SERVER NAME ausente").arg(DatabaseName));
    db::ConnectOptions options;
    options.user = Params.Values(QStringLiteral("USER NAME"));
    options.sessionName = SessionName;
    // Stored before AfterConnect runs, so the handler can already use the connection.
    d->own = db::connect(path, options);
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            // A handler that throws vetoes the connection: the database ends up closed and the
            // caller gets the exception.
            Close();
            throw;
        }
    }
}

void TDatabase::Close() {
    // Must come first, since open datasets hold cursors on the connection released next.
    CloseDataSets();
    d->own.reset();
    d->adopted = nullptr;
}

void TDatabase::SetHandle(std::uintptr_t handle) {
    if (handle == 0) {
        Close();
        return;
    }
    auto* c = reinterpret_cast<db::Connection*>(handle);
    const QString session = c->sessionName();
    // Checked before the current connection is closed, so a refused handle changes nothing.
    if (session.compare(SessionName, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("O handle pertence à sessão '%1', não à sessão '%2'")
                                 .arg(session, SessionName));
    if (Connected()) Close();
    c->attach();
    d->adopted = c;
}

std::vector<TDataSet*> TDatabase::DataSets() const { return d->dataSets; }

// Each Close takes its dataset out of the list, so the loop asks for the last entry again instead
// of iterating over a list that shrinks.
void TDatabase::CloseDataSets() {
    while (!d->dataSets.empty()) d->dataSets.back()->Close();
}

TDatabase* TDatabase::FindDatabase(const QString& alias) {
    const auto& r = registry();
    // Searches from the newest, so of two databases with the same alias the one constructed last
    // is found.
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if ((*it)->DatabaseName.compare(alias, Qt::CaseInsensitive) == 0) return *it;
    return nullptr;
}

TReadRun::TReadRun(const QString& alias) {
    db::Connection* c = connectionFor(alias);
    // Remembered only when the run really began, so End never closes a run this object did not
    // start.
    if (c && c->beginReadRun()) m_connection = c;
}

TReadRun::~TReadRun() { End(); }

void TReadRun::End() noexcept {
    // The pointer is cleared before the call, so an explicit End followed by the destructor ends
    // the run once.
    if (m_connection) std::exchange(m_connection, nullptr)->endReadRun();
}
