// The demo data: day totals equal the journal, previous balances equal plain sums over the
// journal, and the data has the shape the trial balance needs (levels, branches, closing).
#include "server/Seed.h"
#include "tests/server/Fixture.h"

using namespace server;
using servertest::count;
using servertest::scalar;
using servertest::TempDb;

namespace {

// One seeded database shared by the tests of this file (seeding takes about a second).
class Seeded : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite, so the seeded file is shared
    // state: a test that wrote to it would change what the later ones read. Tests that need
    // another database make their own TempDb.
    static void SetUpTestSuite() {
        // The process id keeps two test runs at the same time out of each other's directory.
        dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("velor-seed-test-" + std::to_string(::getpid())));
        // A process id can come round again, and an interrupted run leaves its directory behind.
        // An old demo.db would make seedFile throw, as it refuses an existing file, so the
        // directory is cleared before seeding.
        std::filesystem::remove_all(*dir);
        std::filesystem::create_directories(*dir);
        path = new std::string((*dir / "demo.db").string());
        counts = seedFile(*path);
    }
    // Runs after the last test's fixture object, and with it that test's connection, has been
    // destroyed, so the fixture no longer holds demo.db open when the directory goes.
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*dir);
        delete dir;
        delete path;
    }
    // Each test gets its own connection to the seeded file. The options are left at their
    // defaults, so the session belongs to the default user, which the permitted-company checks
    // below depend on.
    void SetUp() override { c = Connection::open(*path); }

    // The static members outlive the fixture object, which GoogleTest builds anew for each test.
    // The two pointers are owned here: set in SetUpTestSuite, deleted in TearDownTestSuite.
    static std::filesystem::path* dir;
    static std::string* path;
    // What seedFile reported, kept so that tests can compare it with the rows really in the
    // tables.
    static SeedCounts counts;
    std::unique_ptr<Connection> c;
};

std::filesystem::path* Seeded::dir = nullptr;
std::string* Seeded::path = nullptr;
SeedCounts Seeded::counts;

}  // namespace

TEST_F(Seeded, DayTotalsEqualTheJournal) {
    // One row per account, branch and day, with debits and credits in whole cents: a floating sum
    // such as 0.30000000000000004 becomes 30, so EXCEPT can compare exactly. NULLIF turns branch 0
    // into NULL, which puts both spellings of the head office into one group.
    const std::string journal =
        "SELECT I.CODIGO_CONTA_CONTABIL, NULLIF(I.ID_FILIAL, 0), L.DATA, "
        "CAST(ROUND(SUM(CASE WHEN I.TIPO = 'D' THEN I.VALOR ELSE 0 END) * 100) AS INTEGER), "
        "CAST(ROUND(SUM(CASE WHEN I.TIPO = 'C' THEN I.VALOR ELSE 0 END) * 100) AS INTEGER) "
        "FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN VELOR_FIS_LANCAMENTO_CONTABIL L "
        "ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL GROUP BY 1, 2, 3";
    // The branch is taken as stored, so a head office total must have NULL here; a 0 would not
    // match the folded journal row. EXCEPT treats two NULLs as equal, unlike the = operator.
    const std::string totals =
        "SELECT CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, CAST(ROUND(TOTAL_DEBITO * 100) AS "
        "INTEGER), "
        "CAST(ROUND(TOTAL_CREDITO * 100) AS INTEGER) FROM VELOR_FIS_SALDO_CONTA";
    // Two empty sets would pass both comparisons below, so the journal must first prove to have
    // rows.
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM (" + journal + ")"), 1000);
    // The difference is taken both ways: this one finds journal days whose total is missing or
    // wrong, the next one totals with no matching journal day.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM (" + journal + " EXCEPT " + totals + ")"), 0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM (" + totals + " EXCEPT " + journal + ")"), 0);
    // Every entry balances.
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM (SELECT ID_LANCAMENTO_CONTABIL FROM "
                    "VELOR_FIS_ITEM_LANCAMENTO_CONTABIL "
                    "GROUP BY 1 HAVING ROUND(SUM(CASE TIPO WHEN 'D' THEN VALOR ELSE -VALOR END) * "
                    "100) <> 0)"),
              0);
}

// Crosses every account and branch pair with seven dates, and puts the routine's balance (F)
// beside a sum taken straight from the journal items (S), both in rounded cents.
TEST_F(Seeded, PreviousBalanceEqualsAPlainSumOverTheJournal) {
    // Every account and branch of company 1 with movement, at dates around the closing.
    const std::string pairs =
        "SELECT DISTINCT I.CODIGO_CONTA_CONTABIL CONTA, IFNULL(I.ID_FILIAL, 0) FILIAL "
        "FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN VELOR_FIS_LANCAMENTO_CONTABIL L "
        "ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL WHERE L.CODIGO_EMPRESA = 1";
    // The balance is that of the entries strictly before the date. So 2023-12-31 still leaves out
    // the closing entries posted on that day, and 2024-01-01 is the first date to include them.
    const std::string dates =
        "SELECT '2023-01-02 00:00:00' D UNION ALL SELECT '2023-01-03 00:00:00' UNION ALL SELECT "
        "'2023-07-01 00:00:00' "
        "UNION ALL SELECT '2023-12-31 00:00:00' UNION ALL SELECT '2024-01-01 00:00:00' UNION ALL "
        "SELECT '2024-03-01 00:00:00' UNION ALL SELECT '2025-01-01 00:00:00'";
    // The routine's branch argument is the branch id plus one: the head office, 0 in the pairs, is
    // passed as 1. SUM over no rows is NULL, so IFNULL makes an account without earlier entries
    // count as zero.
    const std::string compared =
        "SELECT P.CONTA, P.FILIAL, X.D, "
        "ROUND(VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(P.CONTA, X.D, P.FILIAL + 1, NULL, NULL, "
        "NULL) * 100) F, "
        "ROUND(IFNULL((SELECT SUM(CASE I.TIPO WHEN 'D' THEN I.VALOR ELSE -I.VALOR END) "
        "  FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN VELOR_FIS_LANCAMENTO_CONTABIL L "
        "  ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL "
        "  WHERE I.CODIGO_CONTA_CONTABIL = P.CONTA AND IFNULL(I.ID_FILIAL, 0) = P.FILIAL AND "
        "L.DATA < X.D), 0) * 100) S "
        "FROM (" +
        pairs + ") P, (" + dates + ") X";
    // Makes sure that the comparison is about real balances: zero against zero would agree without
    // proving much.
    EXPECT_GT(count(*c, "SELECT COUNT(*) FROM (" + compared + ") WHERE S <> 0"), 500);
    // With no differing row group_concat gives NULL and the result is 'ok'. Otherwise the failure
    // message itself lists each account, branch, date and the two amounts.
    EXPECT_EQ(scalar(*c,
                     "SELECT IFNULL(group_concat(CONTA || '/' || FILIAL || '/' || D || ': ' || F "
                     "|| ' <> ' || S, '; '), 'ok') "
                     "FROM (" +
                         compared + ") WHERE F <> S"),
              "ok");
    // After the year closing the result accounts start 2024 at zero, per branch.
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL C, (SELECT 1 A UNION SELECT 2 "
                    "UNION SELECT 3 UNION SELECT 4) B "
                    "WHERE C.CODIGO_EMPRESA = 1 AND (C.CLASSIFICACAO LIKE '3.%' OR C.CLASSIFICACAO "
                    "LIKE '4.%') "
                    "AND VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(C.CODIGO_CONTA_CONTABIL, "
                    "'2024-01-01', B.A, NULL, NULL, NULL) <> 0"),
              0);
}

TEST_F(Seeded, HasTheShapeTheTrialBalanceNeeds) {
    // Five levels, reduced numbers on analytic accounts only, inactive accounts (one with a
    // balance).
    EXPECT_EQ(scalar(*c,
                     "SELECT MAX(VELOR_FIS_PKG_CONTA_CONTABIL_NIVEL(CLASSIFICACAO)) FROM "
                     "VELOR_FIS_CONTA_CONTABIL"),
              "5");
    // Both sides are 0 or 1, so a row is counted when they agree: an account without sub-accounts
    // that lacks a number (1 = 1), or one with sub-accounts that has a number (0 = 0). A count of
    // zero means that the number is there exactly when there are no sub-accounts.
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL WHERE (CONTA IS NULL) = "
                    "(VELOR_FIS_PKG_CONTA_CONTABIL_POSSUI_FILHOS(CODIGO_CONTA_CONTABIL) = 0)"),
              0);
    EXPECT_EQ(scalar(*c,
                     "SELECT DESCRICAO FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND "
                     "CLASSIFICACAO = '1.1.1.01.0001'"),
              "Caixa Geral");
    EXPECT_GE(
        count(
            *c,
            "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND ATIVA = 0"),
        2);
    // Branch argument 1 is the head office, so this counts inactive accounts by their head office
    // balance before June 2024.
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND "
                    "ATIVA = 0 AND "
                    "VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(CODIGO_CONTA_CONTABIL, "
                    "'2024-06-01', 1, NULL, NULL, NULL) <> 0"),
              1);
    // Branches 1 and 2 of company 1, each its own company; the affiliated company; an inactive
    // branch.
    EXPECT_EQ(
        scalar(*c,
               "SELECT group_concat(CODIGO_FILIAL || ':' || CODIGO_EMPRESA_FILIAL || ':' || ATIVO "
               "|| COLIGADA) FROM "
               "(SELECT * FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA = 1 ORDER BY CODIGO_FILIAL)"),
        "1:2:10,2:3:10,3:4:11,4:9:00");
    // The inner join drops a branch whose own company has no row in the company table, so such a
    // branch would make the count fall short.
    EXPECT_EQ(count(*c,
                    "SELECT COUNT(*) FROM VELOR_FIS_FILIAL F JOIN VELOR_FIS_EMPRESA E ON "
                    "E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL"),
              counts.branches);
    // Both years, the closing of 2023 (origin 9) and entries without origin; head office as NULL
    // and as 0.
    EXPECT_EQ(scalar(*c,
                     "SELECT MIN(substr(DATA, 1, 4)) || '-' || MAX(substr(DATA, 1, 4)) FROM "
                     "VELOR_FIS_LANCAMENTO_CONTABIL"),
              "2023-2024");
    EXPECT_EQ(scalar(*c,
                     "SELECT group_concat(DISTINCT DATA) FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE "
                     "ORIGEM = 9"),
              "2023-12-31 00:00:00");
    EXPECT_GT(count(*c,
                    "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL WHERE ORIGEM IS NULL AND "
                    "CODIGO_EMPRESA = 1"),
              0);
    // Both spellings of the head office have to occur in the data; otherwise the NULLIF and IFNULL
    // folding in the tests above would go unexercised.
    EXPECT_GT(
        count(*c, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL WHERE ID_FILIAL = 0"),
        0);
    EXPECT_GT(
        count(*c,
              "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL WHERE ID_FILIAL IS NULL"),
        0);
    // Logos are bitmaps; fiscal years with book data; the pending release of March 2024.
    EXPECT_EQ(scalar(*c,
                     "SELECT substr(CAST(LOGOTIPO AS TEXT), 1, 2) FROM VELOR_FIS_EMPRESA WHERE "
                     "CODIGO_EMPRESA = 1"),
              "BM");
    // In SQL, joining with a NULL gives NULL, so the text matches only if book number, last page
    // and accountant are all filled in.
    EXPECT_EQ(scalar(*c,
                     "SELECT NUMERO_LIVRO || '/' || ULTIMA_PAGINA || '/' || CONTADOR_NOME FROM "
                     "VELOR_FIS_CONFIGURACAO_EXERCICIO "
                     "WHERE CODIGO_EMPRESA = 1 AND DATA_INICIO = '2024-01-01 00:00:00'"),
              "13/37/Maria Aparecida dos Santos");
    // The routine looks up to the end of the given day's month, so 1 March already lists the 15th,
    // while February, asked next, has nothing pending.
    EXPECT_EQ(
        scalar(*c,
               "SELECT VELOR_FIS_PKG_CONTABILIZACAO_VERIFICA_LIBERACAO(1, '2024-03-01 00:00:00')"),
        "15/03/2024");
    EXPECT_EQ(
        scalar(*c,
               "SELECT VELOR_FIS_PKG_CONTABILIZACAO_VERIFICA_LIBERACAO(1, '2024-02-01 00:00:00')"),
        "NULL");
    EXPECT_NE(scalar(*c, "SELECT VELOR_PKG_ERRO_MENSAGEM_ERRO('ORA-20100: CTB_ONLINE - x')"),
              "NULL");
    // The demo user sees the group but not company 5; the second user sees company 5.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = 5"),
              0);
    EXPECT_EQ(
        count(
            *c,
            "SELECT COUNT(*) FROM VELOR_EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA IN (1, 2, 3, 4)"),
        4);
    // The permitted companies depend on the session's user, so the second user needs a connection
    // of its own to the same file; c stays with the default user.
    OpenOptions o;
    o.user = "CONTADOR";
    auto other = Connection::open(*path, o);
    EXPECT_EQ(
        count(*other, "SELECT COUNT(*) FROM VELOR_EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = 5"),
        1);
    // The counts printed are the tables' counts.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL"), counts.items);
    EXPECT_GT(counts.mainItems, 5000);
}

// Seeds a second file in its own directory, leaving the shared one alone, and then tries to seed
// over it both by path and through an open connection.
TEST_F(Seeded, IsDeterministicAndRefusesToOverwrite) {
    TempDb tmp;
    const std::string again = (tmp.dir() / "again.db").string();
    seedFile(again);
    auto d = Connection::open(again);
    // Weighting by id catches amounts that changed places, which a plain sum would miss: 10 and 20
    // on items 1 and 2 give 50, swapped they give 40. The entries' text lengths are weighted by id
    // in the same way.
    const std::string digest =
        "SELECT COUNT(*) || ':' || SUM(VALOR * (ID_ITEM_LANCAMENTO_CONTABIL % 97)) || ':' || "
        "(SELECT SUM(length(HISTORICO) * ID_LANCAMENTO_CONTABIL) FROM "
        "VELOR_FIS_LANCAMENTO_CONTABIL) "
        "FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL";
    EXPECT_EQ(scalar(*d, digest), scalar(*c, digest));

    EXPECT_THROW(seedFile(again), DbError);
    EXPECT_THROW(seed(*d), DbError);  // not an empty database
    // The refused calls must also have left the items as they were.
    EXPECT_EQ(count(*d, "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL"), counts.items);
}

TEST(Bitmap, IsAWellFormedBmp) {
    const std::string bmp = makeBitmap(5, 3, 0x102030, 0xffffff);
    // The headers take 14 + 40 = 54 bytes. A row of 5 pixels is 15 bytes, padded to 16, so three
    // rows make 102 in all. ASSERT stops the test here on a wrong size, since the checks below
    // index into the string.
    ASSERT_EQ(bmp.size(), 54u + 3 * 16);  // rows padded to 4 bytes
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The file size is stored low byte first; 102 fits in the two bytes read. The casts matter
    // where char is signed: a byte of 0x80 or more would turn negative and spoil the OR.
    EXPECT_EQ(static_cast<unsigned char>(bmp[2]) | static_cast<unsigned char>(bmp[3]) << 8,
              static_cast<int>(bmp.size()));
    EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 5);   // width
    EXPECT_EQ(static_cast<unsigned char>(bmp[22]), 3);   // height
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);  // bits per pixel
    // Bottom-left pixel is the border colour, stored blue, green, red.
    EXPECT_EQ(static_cast<unsigned char>(bmp[54]), 0x30);
    // The colour 0x102030 is red 0x10, green 0x20 and blue 0x30, so the bytes run 0x30, 0x20,
    // 0x10.
    EXPECT_EQ(static_cast<unsigned char>(bmp[55]), 0x20);
    EXPECT_EQ(static_cast<unsigned char>(bmp[56]), 0x10);
}

// A longer history: the years before 2024, each closed on its 31/12 by its own closing
// entries, each with its fiscal year, the same volume per month as the demo's; the books
// closed through the last closed year.
TEST(SeededYears, GrowTheHistoryBackwardsYearByYear) {
    // Needs a different number of years than the shared demo file, hence a plain TEST with its own
    // database.
    TempDb tmp;
    SeedOptions three;
    // The history ends in 2024 whatever its length, so three years are 2022, 2023 and 2024, of
    // which the first two are closed.
    three.years = 3;
    seedFile(tmp.path(), three);
    auto c = Connection::open(tmp.path());
    EXPECT_EQ(scalar(*c, "SELECT substr(MIN(DATA), 1, 10) FROM VELOR_FIS_LANCAMENTO_CONTABIL"),
              "2022-01-02");
    // DISTINCT folds closing entries with the same day and text into one, leaving one line per
    // closed year.
    EXPECT_EQ(scalar(*c,
                     "SELECT GROUP_CONCAT(substr(DATA, 1, 10) || ' ' || HISTORICO, '; ') FROM "
                     "(SELECT DISTINCT DATA, HISTORICO FROM VELOR_FIS_LANCAMENTO_CONTABIL "
                     "WHERE ORIGEM = 9 AND CODIGO_EMPRESA = 1 ORDER BY DATA)"),
              "2022-12-31 Encerramento do exercício de 2022 - apuração do resultado; "
              "2023-12-31 Encerramento do exercício de 2023 - apuração do resultado");
    EXPECT_EQ(scalar(*c,
                     "SELECT GROUP_CONCAT(substr(DATA_INICIO, 1, 4), ' ') FROM (SELECT DATA_INICIO "
                     "FROM VELOR_FIS_CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = 1 ORDER BY 1)"),
              "2022 2023 2024");
    EXPECT_EQ(scalar(*c,
                     "SELECT substr(DATA_FECHAMENTO, 1, 10) FROM VELOR_FIS_FECHAMENTO_CONTABIL "
                     "WHERE CODIGO_EMPRESA = 1"),
              "2023-12-31");
    // Every result account of every site opens 2023 and 2024 at zero.
    for (const char* day : {"2023-01-01", "2024-01-01"})
        EXPECT_EQ(
            scalar(*c, std::string("SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL C, "
                                   "(SELECT 1 A UNION ALL SELECT 2 UNION ALL SELECT 3 UNION "
                                   "ALL SELECT 4) F WHERE C.CODIGO_EMPRESA = 1 AND "
                                   "(C.CLASSIFICACAO LIKE '3.%' OR C.CLASSIFICACAO LIKE '4.%') "
                                   "AND VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR("
                                   "C.CODIGO_CONTA_CONTABIL, '") +
                           day + "', F.A, NULL, NULL, NULL) <> 0"),
            "0")
            << day;
    // The same volume each year: entries of 2022 as many as of 2023, within a tenth.
    const double y22 = std::stod(scalar(*c,
                                        "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL "
                                        "WHERE CODIGO_EMPRESA = 1 AND DATA LIKE '2022%'")),
                 y23 = std::stod(scalar(*c,
                                        "SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL "
                                        "WHERE CODIGO_EMPRESA = 1 AND DATA LIKE '2023%'"));
    // The counts are read as doubles so that the ratio keeps its fraction. If 2023 had no entries,
    // the result would be infinite or not a number, and the check would fail as well.
    EXPECT_NEAR(y22 / y23, 1.0, 0.1);
}
