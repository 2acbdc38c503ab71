// The shared database routines on a small engine fixture.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "routines/U_VELOR.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Books.h"
#include "tests/support/Fixture.h"

namespace {

// Checks the routines of U_VELOR against an in-memory database with three companies and a fixed
// clock. The fixture writes rows through TQuery, calls a routine, then reads back either its
// result or the session tables it changed. The key list, settings and current company belong to
// the connection, so steps inside a test build on each other. One test runs with no database at
// all, and another moves the fixture's database component to file connections and has to put it
// back before it ends.
std::string pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

class Routines : public ::testing::Test, protected testsupport::MemoryBooks {
  protected:
    // The fixed server time, which GetDataServidor is expected to return to the second.
    Routines() : MemoryBooks(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15), Qt::UTC)) {}
    void SetUp() override {
        server::Builder b(*conn);
        // The three companies cover the logo cases: a real 3 by 2 picture, no logo, and bytes that
        // do not decode as an image.
        b.addCompany(1, "Matriz Comércio Ltda", "", "", pngBytes(3, 2));
        b.addCompany(2, "filial ação útil", "", "");
        b.addCompany(3, "Sem Logo", "", "", "isto não é imagem");
        // Makes company 2 a branch of company 1 as well, which the owning-company test relies on.
        b.addBranch({1, 2, 7, true, true, false, std::nullopt});
    }

    void setCompany(double code) {
        TQuery q;
        q.SQL.SetText(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"));
        q.ParamByName(QStringLiteral("empresa")).SetAsFloat(code);
        q.ExecSQL();
    }

    // Rows of the key list as "CHAVE|NUMERO|DATA|CARACTER" (typeof for non-null values).
    QStringList keyList() {
        TQuery q;
        // The engine's || takes null as empty text, so a row with only NUMERO 3 under key 1 reads
        // "1|3||" instead of turning null as a whole. Ordering by rowid keeps the order of
        // insertion.
        q.SQL.SetText(
            QStringLiteral("select chave || '|' || numero || '|' || data || '|' || caracter r "
                           "from velor.clausula_in order by rowid"));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) rows << q.FieldByName(QStringLiteral("R")).AsString();
        return rows;
    }

    // The order argument goes into n_value, by which GetParametrosBDE sorts its lines. A null
    // value pointer is bound as SQL null, not as empty text.
    void addSetting(const char* name, const char* value, double order) {
        TQuery q;
        q.SQL.SetText(QStringLiteral(
            "insert into velor.velor_session (name, c_value, n_value) values (:n, :c, :o)"));
        q.ParamByName(QStringLiteral("n")).SetAsString(QString::fromUtf8(name));
        if (value)
            q.ParamByName(QStringLiteral("c")).SetAsString(QString::fromUtf8(value));
        else
            q.ParamByName(QStringLiteral("c")).Clear();
        q.ParamByName(QStringLiteral("o")).SetAsFloat(order);
        q.ExecSQL();
    }

    QStringList sessionNames() {
        TQuery q;
        q.SQL.SetText(QStringLiteral("select name from velor.velor_session order by name"));
        q.Open();
        QStringList names;
        for (; !q.Eof(); q.Next()) names << q.FieldByName(QStringLiteral("NAME")).AsString();
        return names;
    }
};

TEST(RoutinesWithoutDatabase, AllCompaniesNeedNoStatement) {
    // No database is registered under Data_Base: any statement would fail.
    EXPECT_EQ(GetNomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(GetNomeEmpresa(-5), QStringLiteral("<Todas>"));
    // A positive code does need the query, so the missing database surfaces as an exception. The
    // logo routine reports the same failure as a null pointer.
    EXPECT_THROW(GetNomeEmpresa(1), EDatabaseError);
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);  // swallowed
}

TEST_F(Routines, CompanyNameCapitalisesOnlyUnaccentedLetters) {
    // Only a to z are raised: in "filial ação útil" the ç, ã and ú keep their lower case while the
    // letters around them change.
    EXPECT_EQ(GetNomeEmpresa(2), QStringLiteral("FILIAL AçãO úTIL"));
    EXPECT_EQ(GetNomeEmpresa(1.0), QStringLiteral("MATRIZ COMéRCIO LTDA"));
    // An unknown code gives an empty name, not an exception.
    EXPECT_EQ(GetNomeEmpresa(99), QString());
}

TEST_F(Routines, LogoOfTheCurrentCompanyOrNothing) {
    setCompany(1);
    auto logo = GetLogotipoEmpresa();
    // Stops the test here on null, since the next line dereferences the picture.
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(3, 2));
    setCompany(2);  // null LOGOTIPO
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
    setCompany(3);  // bytes that are no picture
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
    setCompany(50);  // no such company: no row
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
}

TEST_F(Routines, CurrentCompanyAndServerClock) {
    QVariant none = GetEmpresaAtual();
    // The variant must hold an Int even before a company is set, when the value is 0; a number of
    // another type would fail here although toInt() would still succeed.
    EXPECT_EQ(none.metaType().id(), QMetaType::Int);
    EXPECT_EQ(none.toInt(), 0);
    setCompany(2);
    const QVariant current = GetEmpresaAtual();
    EXPECT_EQ(current.metaType().id(), QMetaType::Int);
    EXPECT_EQ(current.toInt(), 2);
    EXPECT_DOUBLE_EQ(GetDataServidor(), EncodeDateTime(2024, 3, 5, 14, 30, 15));
}

TEST_F(Routines, KeyListTakesEachValueInTheColumnOfItsType) {
    // Stored under key 2 before key 1 is cleared, so its survival as the first row shows that
    // LimpaClausulaIn removes one key's rows only.
    InsereClausulaIn(2, QVariant(QStringLiteral("outra chave")));
    LimpaClausulaIn(1);
    InsereClausulaIn(1, QVariant(3.0));
    InsereClausulaIn(1, QVariant(QDate(2024, 3, 5)));
    InsereClausulaIn(1, QVariant(QStringLiteral("texto d'água")));
    InsereClausulaIn(1, QVariant(2.5));
    InsereClausulaIn(1, QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0))));
    // Short and unsigned char count as numbers, while a byte array lands in the text column. The
    // expected rows also show that 2.5 becomes "2,5" with a decimal comma, and that a plain date
    // gets midnight as its time.
    InsereClausulaIn(1, QVariant::fromValue<short>(4));
    InsereClausulaIn(1, QVariant::fromValue<uchar>(200));
    InsereClausulaIn(1, QVariant(QByteArray("bytes")));
    EXPECT_EQ(keyList(),
              (QStringList{QStringLiteral("2|||outra chave"), QStringLiteral("1|3||"),
                           QStringLiteral("1||2024-03-05 00:00:00|"),
                           QStringLiteral("1|||texto d'água"), QStringLiteral("1|2,5||"),
                           QStringLiteral("1||2024-03-05 10:30:00|"), QStringLiteral("1|4||"),
                           QStringLiteral("1|200||"), QStringLiteral("1|||bytes")}));
    // Repeated values are kept: 10, 11 and 10 give three rows with the sum 31. The earlier rows of
    // key 1 are cleared first, and the row under key 2 is left out by the where clause.
    LimpaClausulaIn(1);
    InsereClausulaIn(1, QVariant(10));
    InsereClausulaIn(1, QVariant(11));
    InsereClausulaIn(1, QVariant(10));
    TQuery q;
    q.SQL.SetText(
        QStringLiteral("select count(*) n, sum(numero) s from velor.clausula_in where chave = 1"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("S")).AsInteger(), 31);
}

TEST_F(Routines, KeyListRefusesOtherTypesBeforeRunningAnything) {
    // Several of these are close relatives of accepted types. Short and unsigned char pass in the
    // test above, yet unsigned short, unsigned int, the 64-bit integers and bool are refused, so
    // the check goes by exact type and not by whether a conversion exists.
    const QVariant bad[] = {QVariant(true),
                            QVariant::fromValue<qlonglong>(1),
                            QVariant::fromValue<qulonglong>(1),
                            QVariant::fromValue<uint>(1),
                            QVariant::fromValue<ushort>(1),
                            QVariant::fromValue<char>('a'),
                            QVariant::fromValue<signed char>(1),
                            QVariant(),
                            QVariant::fromValue(nullptr),
                            QVariant(QVariantList{1, 2}),
                            QVariant(QStringList{QStringLiteral("a")})};
    for (const QVariant& v : bad) {
        try {
            InsereClausulaIn(1, v);
            // Records the failure without leaving the loop, so the remaining types are still
            // tried.
            ADD_FAILURE() << "accepted " << v.metaType().name();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Tipo de dado inválido!")) << v.metaType().name();
        }
    }
    // No refused value may leave a row behind.
    EXPECT_TRUE(keyList().isEmpty());
}

TEST_F(Routines, OwningCompanyOfABranch) {
    server::Builder b(*conn);
    // Company 4 gets no branch entry, so it is its own owner, unlike company 2. An unknown code
    // gives 0.
    b.addCompany(4, "Coligada", "", "");
    EXPECT_EQ(GetEmpresaDaFilial(2), 1);  // a company that is also branch 7 of company 1
    EXPECT_EQ(GetEmpresaDaFilial(4), 4);  // a company only
    EXPECT_EQ(GetEmpresaDaFilial(1), 1);
    EXPECT_EQ(GetEmpresaDaFilial(99), 0);
}

TEST_F(Routines, ConnectionSettingsAreReadInOrderAndConsumed) {
    // The rows are inserted out of order on purpose: n_value 1, 2 and 5 put DEFAULT COMPANY first,
    // then LANGUAGE=3, then LANGUAGE=2. Both markers are cut from "*BDE*LANGUAGE*BDE*", and a null
    // value leaves nothing after the equals sign.
    addSetting("*BDE*LANGUAGE*BDE*", "3", 2);
    addSetting("*BDE*DEFAULT COMPANY", nullptr, 1);
    addSetting("*BDE*LANGUAGE", "2", 5);
    // These three must be neither read nor deleted: the marker is not at the start, is in lower
    // case, or is absent.
    addSetting("X*BDE*OUTRO", "v", 0);
    addSetting("*bde*MINUSCULO", "m", 0);
    addSetting("OUTRO", "o", 0);
    const QString text = GetParametrosBDE();
    EXPECT_EQ(text, QStringLiteral("DEFAULT COMPANY=\nLANGUAGE=3\nLANGUAGE=2\n"));
    TStrings params;
    params.SetText(text);
    // The name lookup ignores case and takes the first match, so with LANGUAGE listed twice the
    // lower n_value wins.
    EXPECT_EQ(params.Values(QStringLiteral("language")), QStringLiteral("3"));
    EXPECT_EQ(sessionNames(),
              (QStringList{QStringLiteral("*bde*MINUSCULO"), QStringLiteral("OUTRO"),
                           QStringLiteral("X*BDE*OUTRO")}));
    // Nothing left to read: an empty text, and the deletion still runs.
    std::vector<std::string> ran;
    // The callback has to convert to a C function pointer, so it captures nothing and receives the
    // list through the context argument.
    sqlite3_trace_v2(
        conn->db(), SQLITE_TRACE_STMT,
        [](unsigned, void* list, void*, void* sql) {
            static_cast<std::vector<std::string>*>(list)->push_back(static_cast<const char*>(sql));
            return 0;
        },
        &ran);
    EXPECT_EQ(GetParametrosBDE(), QString());
    // Tracing is switched off while the list still exists, because the connection outlives this
    // test body and would go on writing to it.
    sqlite3_trace_v2(conn->db(), 0, nullptr, nullptr);
    // Only statements naming both DELETE and SESSION count, which leaves out the select that reads
    // the settings.
    const auto deletes = std::count_if(ran.begin(), ran.end(), [](const std::string& sql) {
        const QString text = QString::fromStdString(sql).toUpper();
        return text.contains(QStringLiteral("DELETE")) && text.contains(QStringLiteral("SESSION"));
    });
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(sessionNames().size(), 3);
}

TEST_F(Routines, SettingsStayPrivateToTheirConnection) {
    // Two connections to one database file: the settings one of them leaves are not the
    // other's to read or to delete.
    testsupport::TempDir tmp("velor-u-velor");
    server::OpenOptions o;
    o.create = true;
    auto first = server::Connection::open(tmp.file("db.sqlite"), o);
    auto second = server::Connection::open(tmp.file("db.sqlite"));
    std::unique_ptr<db::SqliteConnection> current;
    // Closes the component before replacing the adapter, because the assignment destroys the
    // object whose address the component was given.
    auto use = [&](server::Connection& c) {
        db.Close();
        current = std::make_unique<db::SqliteConnection>(c);
        db.SetHandle(reinterpret_cast<std::uintptr_t>(current.get()));
    };
    use(*first);
    addSetting("*BDE*LANGUAGE", "3", 1);
    use(*second);
    EXPECT_EQ(GetParametrosBDE(), QString());
    use(*first);
    EXPECT_EQ(GetParametrosBDE(), QStringLiteral("LANGUAGE=3\n"));
    // Puts the fixture back on its in-memory connection. Without this its database component would
    // keep the address of a local adapter that is destroyed when the test returns.
    db.Close();
    engine = std::make_unique<db::SqliteConnection>(*conn);
    db.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
}

}  // namespace
