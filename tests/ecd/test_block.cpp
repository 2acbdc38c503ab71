// The ECD block I records without a database: the field formats, the writer's refusals,
// a whole block written and compared byte for byte with one worked out by hand, and one
// broken block per rule of the checker, each caught with its message.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "ecd/BlockWriter.h"
#include "ecd/Records.h"
#include "ecd/Verifier.h"

using namespace ecd;

namespace {

// November and December 2024 of a small chart, by hand. November: a sale of 500,00 in cash.
// December: a sale of 250,50 in cash and, on 31/12, the closing of the result (Vendas,
// 750,50 credit) into retained earnings.
//   line  1 I001
//   lines 2-9 I050: 1 ATIVO, 1.1 Caixa, 1.2 Banco, 2 PATRIMONIO LIQUIDO, 2.1 Capital
//                   Social, 2.2 Lucros Acumulados, 3 RESULTADO, 3.1 Vendas (the analytic
//                   accounts of natures 01 to 03 at level 4, right under level 1)
//   line 10 I150 11/2024, lines 11-14 its I155 (1.1, 1.2, 2.1, 3.1)
//   line 15 I150 12/2024, lines 16-20 its I155 (1.1, 1.2, 2.1, 2.2, 3.1)
//   line 21 I350 31/12/2024, line 22 I355 3.1, line 23 I990
const char* const kGolden =
    "|I001|0|\r\n"
    "|I050|01012024|01|S|1|1||ATIVO|\r\n"
    "|I050|01012024|01|A|4|1.1|1|Caixa|\r\n"
    "|I050|01012024|01|A|4|1.2|1|Banco Alfa S/A - Conta nº 12|\r\n"
    "|I050|01012024|03|S|1|2||PATRIMONIO LIQUIDO|\r\n"
    "|I050|01012024|03|A|4|2.1|2|Capital Social|\r\n"
    "|I050|01012024|03|A|4|2.2|2|Lucros Acumulados|\r\n"
    "|I050|01012024|04|S|1|3||RESULTADO|\r\n"
    "|I050|01012024|04|A|2|3.1|3|Vendas|\r\n"
    "|I150|01112024|30112024|\r\n"
    "|I155|1.1||1000,00|D|500,00|0,00|1500,00|D|\r\n"
    "|I155|1.2||200,00|D|0,00|0,00|200,00|D|\r\n"
    "|I155|2.1||1200,00|C|0,00|0,00|1200,00|C|\r\n"
    "|I155|3.1||0,00|D|0,00|500,00|500,00|C|\r\n"
    "|I150|01122024|31122024|\r\n"
    "|I155|1.1||1500,00|D|250,50|0,00|1750,50|D|\r\n"
    "|I155|1.2||200,00|D|0,00|0,00|200,00|D|\r\n"
    "|I155|2.1||1200,00|C|0,00|0,00|1200,00|C|\r\n"
    "|I155|2.2||0,00|D|0,00|750,50|750,50|C|\r\n"
    "|I155|3.1||500,00|C|750,50|250,50|0,00|D|\r\n"
    "|I350|31122024|\r\n"
    "|I355|3.1||750,50|C|\r\n"
    "|I990|23|\r\n";

// kGolden holds the "º" of "nº" as the two UTF-8 bytes of this source, while the block is
// ISO-8859-1, where it is the single byte 0xBA; the rest of the text is ASCII and needs no change.
// A new array is built per call, so a test can edit its copy without touching the next one's.
QByteArray golden() { return QByteArray(kGolden).replace("nº", "n\xBA"); }

// Flattens the findings to one line of text each, the severity in front, so that a test compares
// severity and wording in one string. No findings give an empty string. The "erro: " prefix must
// stay the same as the one the tests below put before their expected messages.
QString texts(const Verification& v) {
    QString all;
    for (const Finding& f : v.findings)
        all += (f.error ? QStringLiteral("erro: ") : QStringLiteral("aviso: ")) + f.text + '\n';
    return all;
}

// Covers the conversions between values and field text. An amount is split in two on writing:
// formatAmount gives the magnitude and formatSide the sign, as D or C. parseAmount reads the
// magnitude alone, so a sign in its text is refused.
TEST(EcdFormat, FieldsAreWrittenAndReadAsTheLayoutSays) {
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), "05032024");
    EXPECT_EQ(formatDate(QDate(2024, 12, 31)), "31122024");
    struct Amount {
        // Signed: a debit balance is positive and a credit balance negative. Zero counts as a
        // debit.
        std::int64_t cents;
        const char* text;
        const char* side;
    };
    // The rows cover padding (5 cents need a zero before the digit, "0,05"), the absence of a
    // thousands separator, and both ends of the 64-bit range. INT64_MIN is the delicate one: its
    // magnitude, 9223372036854775808, does not fit a signed 64-bit integer, so a formatter that
    // simply negates the value would overflow on it.
    for (const Amount& a :
         std::initializer_list<Amount>{{0, "0,00", "D"},
                                       {5, "0,05", "D"},
                                       {-5, "0,05", "C"},
                                       {-123456, "1234,56", "C"},
                                       {100000000000, "1000000000,00", "D"},
                                       {INT64_MAX, "92233720368547758,07", "D"},
                                       {INT64_MIN, "92233720368547758,08", "C"}}) {
        EXPECT_EQ(formatAmount(a.cents), a.text) << a.cents;
        EXPECT_EQ(formatSide(a.cents), a.side) << a.cents;
    }
    struct Parsed {
        const char* text;
        // nullopt stands for a refused text, which keeps it apart from a valid "0".
        std::optional<std::int64_t> cents;
    };
    // A single decimal counts tenths: "0,5" is 50 cents, not 5. The refused texts hold a point, a
    // sign, a third decimal, a comma with no digit on one side of it, a leading blank, or nothing.
    // "92233720368547758,08" is well formed but one cent above INT64_MAX, so it must be refused
    // rather than wrap to a negative amount.
    for (const Parsed& p :
         std::initializer_list<Parsed>{{"0", 0},
                                       {"0,5", 50},
                                       {"12,34", 1234},
                                       {"1000000000,00", 100000000000},
                                       {"92233720368547758,07", INT64_MAX},
                                       {"92233720368547758,08", std::nullopt},  // past 64 bits
                                       {"1.234,00", std::nullopt},
                                       {"1234.00", std::nullopt},
                                       {"-1,00", std::nullopt},
                                       {"+1,00", std::nullopt},
                                       {"1,234", std::nullopt},
                                       {"1,", std::nullopt},
                                       {",5", std::nullopt},
                                       {" 1,00", std::nullopt},
                                       {"", std::nullopt}})
        EXPECT_EQ(parseAmount(QString::fromLatin1(p.text)), p.cents) << p.text;
    // 2024 is a leap year and 2023 is not, so the same day and month pass here and fail in the
    // list below.
    EXPECT_EQ(parseDate("29022024"), QDate(2024, 2, 29));
    // Besides the impossible leap day, these are a date with dashes, two texts of seven digits
    // ("1022024" lacks the zero of its day, "3112202" the last digit of its year) and a day zero.
    for (const char* bad : {"29022023", "2024-02-29", "1022024", "00012024", "3112202"})
        EXPECT_FALSE(parseDate(QString::fromLatin1(bad))) << bad;
}

// Feeds the writer the accounts, periods, balances and result in layout order and expects
// kGolden's bytes. I001 and I990 are not added here: finish() supplies them. The finished block
// then goes through the checker, so writer and checker are held to the same rules.
TEST(EcdWriter, WritesTheBlockByteForByte) {
    BlockWriter w;
    const QString dt = formatDate(QDate(2024, 1, 1));
    struct Decl {
        // In the order of the I050 fields that follow the date. The level is text as well, since
        // add() takes its values as strings.
        const char *nat, *ind, *nivel, *cod, *sup, *name;
    };
    // The names are decoded from UTF-8 before they reach the writer, which has to turn "º" into
    // the single byte that golden() holds. Passing the source bytes as Latin-1 would give two
    // characters there and break the comparison.
    for (const Decl& d :
         std::initializer_list<Decl>{{"01", "S", "1", "1", "", "ATIVO"},
                                     {"01", "A", "4", "1.1", "1", "Caixa"},
                                     {"01", "A", "4", "1.2", "1", "Banco Alfa S/A - Conta nº 12"},
                                     {"03", "S", "1", "2", "", "PATRIMONIO LIQUIDO"},
                                     {"03", "A", "4", "2.1", "2", "Capital Social"},
                                     {"03", "A", "4", "2.2", "2", "Lucros Acumulados"},
                                     {"04", "S", "1", "3", "", "RESULTADO"},
                                     {"04", "A", "2", "3.1", "3", "Vendas"}})
        w.add("I050", {dt, d.nat, d.ind, d.nivel, d.cod, d.sup, QString::fromUtf8(d.name)});
    // Adds one I155 from signed cents; the empty second value is COD_CCUS, the cost centre.
    // Example, 3.1 in December: opening -50000, debits 75050 and credits 25050 give a closing of
    // 0, written as "500,00" C, "750,50", "250,50", "0,00" D.
    auto balance = [&](const char* account, std::int64_t opening, std::int64_t debits,
                       std::int64_t credits) {
        // The closing is derived, not passed in, so these lines keep the checker's line rule by
        // construction. Only the openings, debits and credits below have to be chosen to balance.
        const std::int64_t closing = opening + debits - credits;
        w.add("I155",
              {account, "", formatAmount(opening), formatSide(opening), formatAmount(debits),
               formatAmount(credits), formatAmount(closing), formatSide(closing)});
    };
    // November in cents: the openings sum to 100000 + 20000 - 120000 = 0, and the 50000 debited to
    // cash equals the 50000 credited to sales.
    w.add("I150", {formatDate(QDate(2024, 11, 1)), formatDate(QDate(2024, 11, 30))});
    balance("1.1", 100000, 50000, 0);
    balance("1.2", 20000, 0, 0);
    balance("2.1", -120000, 0, 0);
    balance("3.1", 0, 0, 50000);
    // The openings repeat November's closings, as the continuity rule needs: 150000, 20000,
    // -120000 and -50000. Account 2.2 has no November line, so it opens at zero. Debits and
    // credits are both 100100: 25050 + 75050 on one side, 75050 + 25050 on the other.
    w.add("I150", {formatDate(QDate(2024, 12, 1)), formatDate(QDate(2024, 12, 31))});
    balance("1.1", 150000, 25050, 0);
    balance("1.2", 20000, 0, 0);
    balance("2.1", -120000, 0, 0);
    balance("2.2", 0, 0, 75050);
    balance("3.1", -50000, 75050, 25050);
    w.add("I350", {formatDate(QDate(2024, 12, 31))});
    // The result before the closing entry: 500,00 of November plus 250,50 of December, a credit of
    // 750,50. The December I155 of the same account shows zero instead, because it includes the
    // closing.
    w.add("I355", {"3.1", "", formatAmount(-75050), formatSide(-75050)});
    // 8 I050, 2 I150, 9 I155, 1 I350 and 1 I355. The I001 and I990 that finish() puts around them
    // are not in this count, which is why it is 2 below the 23 in the I990.
    EXPECT_EQ(w.count(), 21);
    EXPECT_EQ(w.finish(), golden());

    // finish() is called a second time on the same writer. It must return the same block again: a
    // second I990 or a changed count would show up as a finding here.
    const Verification v = verifyBlock(w.finish());
    EXPECT_TRUE(v.findings.empty()) << texts(v).toStdString();
    // The checker's line count includes I001 and I990, unlike the writer's count(). The 9 balances
    // are 4 in November and 5 in December, when 2.2 joins.
    EXPECT_EQ(v.lines, 23);
    EXPECT_EQ(v.accounts, 8);
    EXPECT_EQ(v.periods, 2);
    EXPECT_EQ(v.balances, 9);

    // With no records added, I001 carries 1, the mark for a block without data, and I990 counts
    // just the two framing lines. The writer accepts this; the checker still reports a finding on
    // it.
    BlockWriter empty;
    EXPECT_EQ(empty.finish(), QByteArray("|I001|1|\r\n|I990|2|\r\n"));
    EXPECT_TRUE(verifyBlock(empty.finish()).findings.size() == 1);  // no periods
}

// A value that does not fit its field makes add() throw EEcdInput, with a message naming the
// record, the field and the account. The writer must hold no part of the refused record
// afterwards, so the tests look at count() after the throw.
TEST(EcdWriter, RefusesAValueThatBreaksItsField) {
    struct Case {
        QString name;
        // The beginning of the message, not the whole: the case of the overlong name quotes the
        // value, and only its first characters are compared.
        const char* why;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8("Caixa em €"),
         "Registro I050, campo CTA, conta 1.1 Caixa: o caractere \"€\" (U+20AC) não existe em "
         "ISO-8859-1."},
        {QString::fromUtf8("Caixa | Bancos"),
         "Registro I050, campo CTA, conta 1.1 Caixa: contém o separador \"|\"."},
        {QString::fromUtf8("Caixa\tGeral"),
         "Registro I050, campo CTA, conta 1.1 Caixa: contém um caractere de controle (código "
         "9)."},
        {QString(), "Registro I050, campo CTA, conta 1.1 Caixa: campo obrigatório vazio."},
        {QString(256, 'x'), "Registro I050, campo CTA, conta 1.1 Caixa: \"xxxx"},
    };
    // The writer is created inside the loop, so a record wrongly kept by one case cannot change
    // the count seen by the next.
    for (const Case& c : cases) {
        BlockWriter w;
        try {
            // The last argument is the label that the message shows after "conta". Only the name
            // differs between the cases; the other values are valid, so the refusal can come from
            // the CTA field alone.
            w.add("I050", {"01012024", "01", "A", "2", "1.1", "1", c.name}, "1.1 Caixa");
            // Reached only when add() returns without throwing. It records the failure and lets
            // the loop go on to the remaining cases.
            ADD_FAILURE() << "accepted " << c.name.toStdString();
        } catch (const EEcdInput& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.why)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(w.count(), 0);
    }
    // One writer for four refusals of other kinds: a side that is neither D nor C, a nature
    // outside the table, an I150 with one value instead of two, and I200, a record this writer
    // does not take. The count at the end shows that none of them left a line.
    BlockWriter w;
    EXPECT_THROW(w.add("I155", {"1.1", "", "1,00", "X", "0,00", "0,00", "1,00", "D"}), EEcdInput);
    EXPECT_THROW(w.add("I050", {"01012024", "07", "A", "2", "1.1", "1", "Caixa"}), EEcdInput);
    EXPECT_THROW(w.add("I150", {"01012024"}), EEcdInput);
    EXPECT_THROW(w.add("I200", {"x"}), EEcdInput);
    EXPECT_EQ(w.count(), 0);
}

// One broken block per rule: the golden block with a few changes, made so that this rule,
// and no other, fails (where another must fail with it, it is named: the line rule ties the
// period's sums together, so one of them never fails alone), and every finding the checker
// must give for it, no more.
struct Edit {
    const char* from;  // text of the golden block replaced (its first occurrence)...
    const char* to;    // ...by this
};

// One case of the table below. The checker must report exactly these findings after the edits: an
// extra one fails the case as surely as a missing one.
struct Broken {
    // Also the source of the test's name, where characters other than letters and digits become
    // "_". Two rules must therefore still differ after that change, or GoogleTest rejects the
    // duplicate name.
    const char* rule;
    // Applied in order, each to the result of the one before, so a later edit can match text that
    // an earlier one inserted.
    std::vector<Edit> edits;
    // In UTF-8 and without the "erro: " prefix, which the test adds. Their order is free, since
    // both sides are sorted before the comparison.
    std::vector<const char*> errors;  // every finding, each an error
};

// The block's line count once a line is added or removed.
const Edit kOneLineMore{"|I990|23|", "|I990|24|"};
// Goes with an edit that removes a record. Without it, the I990 would disagree with the block and
// the case would get the line count's finding on top of its own.
const Edit kOneLineLess{"|I990|23|", "|I990|22|"};

const std::vector<Broken> kBroken = {
    // Two lines of December break the line rule by +10,00 and -10,00: the sums still close.
    {"closing differs from opening + debits - credits",
     {{"|1750,50|D|\r\n|I155|1.2||200,00|D|0,00|0,00|200,00|D|",
       "|1760,50|D|\r\n|I155|1.2||200,00|D|0,00|0,00|190,00|D|"}},
     {"I155, linha 16, conta 1.1, período 12/2024: saldo final 1760,50 D difere de saldo inicial "
      "+ débitos - créditos = 1750,50 D.",
      "I155, linha 17, conta 1.2, período 12/2024: saldo final 190,00 D difere de saldo inicial "
      "+ débitos - créditos = 200,00 D."}},
    // November's capital opens 100,00 lower and is credited 100,00: its closing, and so
    // December, is untouched; the month's credits are 600,00.
    {"openings do not sum to zero",
     {{"|2.1||1200,00|C|0,00|0,00|1200,00|C|", "|2.1||1100,00|C|0,00|100,00|1200,00|C|"}},
     {"I150, linha 10, período 11/2024: os saldos iniciais somam 100,00 D; devem somar zero.",
      "I150, linha 10, período 11/2024: débitos 500,00 diferem dos créditos 600,00."}},
    // December, the last month: retained earnings credited 10,00 more, and closing so.
    {"closings do not sum to zero",
     {{"|I155|2.2||0,00|D|0,00|750,50|750,50|C|", "|I155|2.2||0,00|D|0,00|760,50|760,50|C|"}},
     {"I150, linha 15, período 12/2024: os saldos finais somam 10,00 C; devem somar zero.",
      "I150, linha 15, período 12/2024: débitos 1001,00 diferem dos créditos 1011,00."}},
    // The same credit with the closing left as it was.
    {"debits differ from credits",
     {{"|I155|2.2||0,00|D|0,00|750,50|750,50|C|", "|I155|2.2||0,00|D|0,00|760,50|750,50|C|"}},
     {"I155, linha 19, conta 2.2, período 12/2024: saldo final 750,50 C difere de saldo inicial "
      "+ débitos - créditos = 760,50 C.",
      "I150, linha 15, período 12/2024: débitos 1001,00 diferem dos créditos 1011,00."}},
    {"a missing month",
     {{"|I150|01112024|30112024|", "|I150|01102024|31102024|"}},
     {"I150, linha 15, período 12/2024: falta o período de 01/11/2024 a 30/11/2024."}},
    // November twice, the result at its end.
    {"a month twice",
     {{"|I150|01122024|31122024|", "|I150|01112024|30112024|"},
      {"|I350|31122024|", "|I350|30112024|"}},
     {"I150, linha 15, período 11/2024: mês repetido ou fora de ordem (o período anterior, da "
      "linha 10, termina em 30/11/2024)."}},
    {"a period that is not a whole month",
     {{"|I150|01112024|30112024|", "|I150|02112024|30112024|"}},
     {"I150, linha 10, período 11/2024: o período 02/11/2024 a 30/11/2024 não é um mês "
      "inteiro."}},
    // December 2023 and January 2024, contiguous, the result at January's end.
    {"periods in two calendar years",
     {{"|I150|01112024|30112024|", "|I150|01122023|31122023|"},
      {"|I150|01122024|31122024|", "|I150|01012024|31012024|"},
      {"|I350|31122024|", "|I350|31012024|"}},
     {"I150, linha 15, período 01/2024: os períodos devem estar num mesmo ano civil; o primeiro "
      "é de 2023."}},
    // A period that cannot be read before November: only its field is named, and the
    // year of the periods is the first readable one's.
    {"an unreadable first period",
     {{"|I150|01112024|30112024|", "|I150|00102024|31102024|\r\n|I150|01112024|30112024|"},
      kOneLineMore},
     {"I150, linha 10: campo DT_INI: \"00102024\" não é uma data DDMMAAAA."}},
    // 100,00 moved from the bank to the cash at December's opening: December's sums close.
    {"a break in continuity",
     {{"|I155|1.1||1500,00|D|250,50|0,00|1750,50|D|\r\n|I155|1.2||200,00|D|0,00|0,00|200,00|D|",
       "|I155|1.1||1600,00|D|250,50|0,00|1850,50|D|\r\n|I155|1.2||100,00|D|0,00|0,00|100,00|D|"}},
     {"I155, linha 16, conta 1.1, período 12/2024: saldo inicial 1600,00 D difere do saldo final "
      "de 11/2024, 1500,00 D.",
      "I155, linha 17, conta 1.2, período 12/2024: saldo inicial 100,00 D difere do saldo final "
      "de 11/2024, 200,00 D."}},
    // The bank's December line dropped and its 200,00 put in the cash: December's sums close,
    // and the cash's opening breaks from November's closing.
    {"an account with a balance left out of the next month",
     {{"|I155|1.1||1500,00|D|250,50|0,00|1750,50|D|\r\n|I155|1.2||200,00|D|0,00|0,00|200,00|D|"
       "\r\n",
       "|I155|1.1||1700,00|D|250,50|0,00|1950,50|D|\r\n"},
      kOneLineLess},
     {"I155, linha 16, conta 1.1, período 12/2024: saldo inicial 1700,00 D difere do saldo final "
      "de 11/2024, 1500,00 D.",
      "I150, linha 15, conta 1.2, período 12/2024: falta o I155 da conta, que termina 11/2024 com "
      "saldo 200,00 D."}},
    {"a synthetic account in I155",
     {{"|I155|1.2||200,00|D|0,00|0,00|200,00|D|",
       "|I155|1||0,00|D|1,00|1,00|0,00|D|\r\n|I155|1.2||200,00|D|0,00|0,00|200,00|D|"},
      kOneLineMore},
     {"I155, linha 12, conta 1, período 11/2024: conta sintética; o I155 aceita só contas "
      "analíticas."}},
    {"an account that I050 does not declare",
     {{"|I155|1.2||200,00|D|0,00|0,00|200,00|D|",
       "|I155|1.3||0,00|D|5,00|5,00|0,00|D|\r\n|I155|1.2||200,00|D|0,00|0,00|200,00|D|"},
      kOneLineMore},
     {"I155, linha 12, conta 1.3, período 11/2024: conta não declarada no I050."}},
    {"an account twice in a period",
     {{"|I155|1.2||200,00|D|0,00|0,00|200,00|D|",
       "|I155|1.2||200,00|D|0,00|0,00|200,00|D|\r\n|I155|1.2||0,00|D|0,00|0,00|0,00|D|"},
      kOneLineMore},
     {"I155, linha 13, conta 1.2, período 11/2024: conta (e centro de custos) já informada no "
      "período, na linha 12."}},
    {"an I155 before any I150",
     {{"|I150|01112024|30112024|",
       "|I155|1.1||0,00|D|0,00|0,00|0,00|D|\r\n|I150|01112024|30112024|"},
      kOneLineMore},
     {"I155, linha 10, conta 1.1: I155 sem um I150 antes dele."}},
    {"a bad date",
     {{"|I150|01112024|30112024|", "|I150|01112024|31112024|"}},
     {"I150, linha 10: campo DT_FIN: \"31112024\" não é uma data DDMMAAAA."}},
    {"a record with a field missing",
     {{"|I350|31122024|", "|I350|"}},
     {"I350, linha 21: 1 campos, o registro tem 2."}},
    {"a control character in a field",
     {{"|I355|3.1||", "|I355|3.1|\t|"}},
     {"I355, linha 22, conta 3.1: campo COD_CCUS: contém um caractere de controle (código 9)."}},
    {"an amount with a thousands separator",
     {{"|I155|3.1||0,00|D|0,00|500,00|",
       "|I155|2.2||0,00|D|0,00|0,00|1.000,00|D|\r\n|I155|3.1||0,00|D|0,00|500,00|"},
      kOneLineMore},
     {"I155, linha 14, conta 2.2: campo VL_SLD_FIN: \"1.000,00\" não é um valor com vírgula "
      "decimal, até duas casas, sem sinal nem separador de milhar."}},
    {"a zero without its side",
     {{"|I155|3.1||0,00|D|0,00|500,00|",
       "|I155|2.2||0,00||0,00|0,00|0,00|D|\r\n|I155|3.1||0,00|D|0,00|500,00|"},
      kOneLineMore},
     {"I155, linha 14, conta 2.2: campo IND_DC_INI: campo obrigatório vazio."}},
    {"a nature outside the table",
     {{"|I050|01012024|04|S|1|3||",
       "|I050|01012024|06|A|2|2.9|2|Outras|\r\n|I050|01012024|04|S|1|3||"},
      kOneLineMore},
     {"I050, linha 8, conta 2.9: campo COD_NAT: \"06\" não é um dos valores 01, 02, 03, 04, 05, "
      "09."}},
    {"an account declared twice",
     {{"|I050|01012024|03|S|1|2||",
       "|I050|01012024|01|A|4|1.2|1|Banco|\r\n|I050|01012024|03|S|1|2||"},
      kOneLineMore},
     {"I050, linha 5, conta 1.2: conta já declarada na linha 4."}},
    {"a level below 1",
     {{"|I050|01012024|04|S|1|3||",
       "|I050|01012024|02|A|0|2.9|2|Outras|\r\n|I050|01012024|04|S|1|3||"},
      kOneLineMore},
     {"I050, linha 8, conta 2.9: NIVEL deve ser 1 ou mais."}},
    {"a level-1 account with a superior",
     {{"|S|1|2||PATRIMONIO LIQUIDO|", "|S|1|2|1|PATRIMONIO LIQUIDO|"}},
     {"I050, linha 5, conta 2: conta de nível 1 com conta superior 1."}},
    {"a deeper account without a superior",
     {{"|A|4|2.2|2|", "|A|4|2.2||"}},
     {"I050, linha 7, conta 2.2: conta de nível 4 sem conta superior."}},
    {"a superior account not declared",
     {{"|A|4|1.1|1|", "|A|4|1.1|9|"}},
     {"I050, linha 3, conta 1.1: a conta superior 9 não está declarada no I050."}},
    {"an analytic superior",
     {{"|I050|01012024|01|A|4|1.2|",
       "|I050|01012024|01|A|5|1.1.01|1.1|Caixa Filial|\r\n|I050|01012024|01|A|4|1.2|"},
      kOneLineMore},
     {"I050, linha 4, conta 1.1.01: a conta superior 1.1 é analítica."}},
    // A level may be skipped (the block's own accounts at level 4 sit under level 1), but it
    // is never the superior's or above.
    {"a level not below the superior's",
     {{"|I050|01012024|01|A|4|1.2|",
       "|I050|01012024|01|S|2|1.9|1|Outros|\r\n|I050|01012024|01|S|2|1.9.1|1.9|Outros "
       "Valores|\r\n|I050|01012024|01|A|4|1.2|"},
      {"|I990|23|", "|I990|25|"}},
     {"I050, linha 5, conta 1.9.1: nível 2 sob a conta superior 1.9, de nível 2; o nível deve "
      "ser maior que o da conta superior."}},
    {"an analytic asset above level 4",
     {{"|A|4|1.1|1|", "|A|3|1.1|1|"}},
     {"I050, linha 3, conta 1.1: conta analítica de natureza 01 no nível 3; as contas "
      "analíticas de natureza 01, 02 e 03 ficam no nível 4 ou abaixo."}},
    {"a nature other than the superior's from level 3 on",
     {{"|I050|01012024|03|A|4|2.1|2|", "|I050|01012024|02|A|4|2.1|2|"}},
     {"I050, linha 6, conta 2.1: natureza 02 sob a conta superior 2, de natureza 03; a partir "
      "do nível 3 a conta tem a natureza de sua superior."}},
    {"an account declared after the balances",
     {{"|I350|31122024|", "|I050|01012024|01|A|4|1.3|1|Aplicacoes|\r\n|I350|31122024|"},
      kOneLineMore},
     {"I050, linha 21, conta 1.3: fora da ordem do leiaute: vem depois do I155 da linha 20 (a "
      "ordem é o I001, o plano de contas I050, os períodos I150 com seus I155, o I350 com seus "
      "I355 e o I990)."}},
    {"a record that is not the layout's",
     {{"|I001|0|\r\n", "|I001|0|\r\n|I999|x|\r\n"}, kOneLineMore},
     {"Linha 2: \"I999\" não é um registro do leiaute."}},
    {"an I355 amount that is not an amount",
     {{"|I355|3.1||750,50|C|", "|I355|3.1||750.50|C|"}},
     {"I355, linha 22, conta 3.1: campo VL_CTA: \"750.50\" não é um valor com vírgula decimal, "
      "até duas casas, sem sinal nem separador de milhar."}},
    {"a line without CR", {{"|I001|0|\r\n", "|I001|0|\n"}}, {"Linha 1: não termina com CR LF."}},
    {"an empty line", {{"|I001|0|\r\n", "|I001|0|\r\n\r\n"}}, {"Linha 2: linha vazia."}},
    {"a line that is not a record",
     {{"|I001|0|\r\n", "|I001|0|\r\nI050|01012024|\r\n"}},
     {"Linha 2: não começa e termina com \"|\"."}},
    {"text in UTF-8",
     {{"Lucros Acumulados", "Lucros Acumulados \xC3\xA0 distribuir"}},
     {"I050, linha 7: texto em UTF-8; o arquivo deve estar em ISO-8859-1."}},
    {"a wrong line count",
     {{"|I990|23|", "|I990|22|"}},
     {"I990, linha 23: QTD_LIN 22, mas o bloco I tem 23 linhas."}},
    {"no I001 first",
     {{"|I001|0|\r\n", ""}, kOneLineLess},
     {"I050, linha 1: o bloco I deve começar pelo registro I001."}},
    {"I001 twice",
     {{"|I001|0|\r\n", "|I001|0|\r\n|I001|0|\r\n"}, kOneLineMore},
     {"I001, linha 2: I001 repetido."}},
    {"I001 saying there is no data",
     {{"|I001|0|", "|I001|1|"}},
     {"I001, linha 1: IND_DAD 1 (sem dados), mas o bloco tem registros."}},
    {"I990 not last",
     {{"|I355|3.1||750,50|C|\r\n|I990|23|\r\n", "|I990|23|\r\n|I355|3.1||750,50|C|\r\n"}},
     {"I355, linha 23: o bloco I deve terminar com o registro I990."}},
    {"I990 twice",
     {{"|I990|23|\r\n", "|I990|24|\r\n|I990|24|\r\n"}},
     {"I990, linha 24: I990 repetido."}},
    {"I355 for an account that is not a result account",
     {{"|I355|3.1||750,50|C|", "|I355|1.1||750,50|C|"}},
     {"I355, linha 22, conta 1.1, período 12/2024: conta de natureza 01; o I355 aceita só "
      "contas de resultado (04)."}},
    {"I355 twice for an account",
     {{"|I355|3.1||750,50|C|\r\n", "|I355|3.1||750,50|C|\r\n|I355|3.1||750,50|C|\r\n"},
      kOneLineMore},
     {"I355, linha 23, conta 3.1, período 12/2024: conta já informada neste I350."}},
    {"an I355 before any I350",
     {{"|I350|31122024|", "|I355|3.1||0,00|D|\r\n|I350|31122024|"}, kOneLineMore},
     {"I355, linha 21, conta 3.1: I355 sem um I350 antes dele."}},
    {"a closing date twice",
     {{"|I990|23|", "|I350|31122024|\r\n|I990|24|"}},
     {"I350, linha 23: data 31/12/2024 já informada na linha 21."}},
    // Sales left open at the closing: retained earnings' December line dropped, December's
    // sums still close.
    {"result accounts not closed at the closing date",
     {{"|I155|2.2||0,00|D|0,00|750,50|750,50|C|\r\n|I155|3.1||500,00|C|750,50|250,50|0,00|D|",
       "|I155|3.1||500,00|C|0,00|250,50|750,50|C|"},
      kOneLineLess},
     {"I155, linha 19, conta 3.1, período 12/2024: conta de resultado (natureza 04) com saldo "
      "final 750,50 C após o encerramento de 31/12/2024 (I350, linha 20); deve terminar "
      "zerada."}},
    // Costs 3.2 debited 100,00 in December, sales credited as much more: the result
    // accounts' closings sum to zero, each one's is not.
    {"result accounts that close only as a sum",
     {{"|I050|01012024|04|A|2|3.1|3|Vendas|\r\n",
       "|I050|01012024|04|A|2|3.1|3|Vendas|\r\n|I050|01012024|04|A|2|3.2|3|Custos|\r\n"},
      {"|I155|3.1||500,00|C|750,50|250,50|0,00|D|",
       "|I155|3.1||500,00|C|650,50|250,50|100,00|C|\r\n|I155|3.2||0,00|D|100,00|0,00|100,00|D|"},
      {"|I990|23|", "|I990|25|"}},
     {"I155, linha 21, conta 3.1, período 12/2024: conta de resultado (natureza 04) com saldo "
      "final 100,00 C após o encerramento de 31/12/2024 (I350, linha 23); deve terminar "
      "zerada.",
      "I155, linha 22, conta 3.2, período 12/2024: conta de resultado (natureza 04) com saldo "
      "final 100,00 D após o encerramento de 31/12/2024 (I350, linha 23); deve terminar "
      "zerada."}},
    {"a closing date outside the periods",
     {{"|I350|31122024|", "|I350|31012024|"}},
     {"I350, linha 21, período 01/2024: a data 31/01/2024 está fora dos períodos do bloco."}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Broken.
// It makes a failure show the rule's text instead of a dump of the struct's bytes.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.rule; }

class EcdBrokenBlock : public ::testing::TestWithParam<Broken> {};

// Applies one case's edits to a fresh golden block and compares the full set of findings, so a
// rule that starts to fire where it should not is caught here too.
TEST_P(EcdBrokenBlock, IsCaughtWithItsMessagesAndNothingElse) {
    const Broken& b = GetParam();
    QByteArray block = golden();
    for (const Edit& e : b.edits) {
        // Finds the first occurrence only. Texts such as the bank's I155 line stand in both
        // months, and QByteArray's replace by text would change them both.
        const qsizetype at = block.indexOf(e.from);
        // Stops the case when the text to replace is gone, for example after a change to kGolden.
        // Going on would check a block other than the one the case describes.
        ASSERT_GE(at, 0) << e.from;
        block.replace(at, static_cast<qsizetype>(qstrlen(e.from)), e.to);
    }
    const Verification v = verifyBlock(block);
    EXPECT_FALSE(v.ok());
    QStringList expected, found;
    // With the same prefix that texts() writes, a finding of the right wording but reported as a
    // warning does not match.
    for (const char* m : b.errors) expected << QStringLiteral("erro: ") + QString::fromUtf8(m);
    // texts() ends each finding with a line break, so the split leaves an empty last part that has
    // to be dropped. This also relies on the messages themselves holding no line break.
    found = texts(v).split('\n', Qt::SkipEmptyParts);
    // Sorting makes the order in which the checker reports irrelevant, while a message given twice
    // still counts as a difference.
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected) << "found:\n" << texts(v).toStdString();
    // errors() is a count of its own, not the size of the list, so it is compared separately.
    EXPECT_EQ(v.errors(), static_cast<int>(b.errors.size()));
}

// Runs the test once per entry of kBroken; a new entry in the table needs nothing else to become a
// test.
INSTANTIATE_TEST_SUITE_P(Rules, EcdBrokenBlock, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name. "I990 not last" becomes "I990_not_last", and a "
                             // + " becomes three underscores.
                             for (const char* c = info.param.rule; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Warnings do not make ok() false: an I155 with zeros throughout is reported, but the block
// passes.
TEST(EcdChecker, ALineOfZerosIsOnlyAWarning) {
    QByteArray block = golden();
    // Replacing by text changes every match, so the pattern spans the end of 2.1 and the start of
    // 3.1. These two are neighbours in November only; in December 2.2 stands between them. The new
    // line takes number 14, pushing 3.1 to 15.
    block.replace("|I155|2.1||1200,00|C|0,00|0,00|1200,00|C|\r\n|I155|3.1||0,00|",
                  "|I155|2.1||1200,00|C|0,00|0,00|1200,00|C|\r\n|I155|2.2||0,00|D|0,00|0,00|0,00|D|"
                  "\r\n|I155|3.1||0,00|");
    block.replace("|I990|23|", "|I990|24|");
    const Verification v = verifyBlock(block);
    EXPECT_TRUE(v.ok()) << texts(v).toStdString();
    // An ASSERT, since the lines below read findings[0], which must exist.
    ASSERT_EQ(v.findings.size(), 1u);
    EXPECT_FALSE(v.findings[0].error);
    EXPECT_EQ(v.findings[0].text,
              QString::fromUtf8("I155, linha 14, conta 2.2, período 11/2024: linha com todos os "
                                "valores zerados."));
}

// Whole files that hold no block, or a block with nothing to check.
TEST(EcdChecker, AFileWithoutBlockIOrAPeriodWithoutBalances) {
    struct Case {
        const char* bytes;
        const char* error;
    } cases[] = {
        {"|0000|LECD|01012024|31122024|EMPRESA|\r\n|9990|2|\r\n",
         "Bloco I: o arquivo não tem registros do bloco I."},
        {"|I001|0|\r\n|I050|01012024|01|S|1|1||ATIVO|\r\n|I150|01112024|30112024|\r\n|I990|4|"
         "\r\n",
         "I150, linha 3, período 11/2024: período sem registros I155."},
    };
    // The comparison is with the full text, so each input must give this one error and nothing
    // more. In the second, the I990 of 4 is right, which leaves the period without balances as the
    // only thing to report.
    for (const Case& c : cases) {
        const Verification v = verifyBlock(QByteArray(c.bytes));
        EXPECT_EQ(texts(v), QStringLiteral("erro: ") + QString::fromUtf8(c.error) + '\n');
    }
}

TEST(EcdChecker, ReadsTheBlockInsideAWholeFile) {
    // Records of other blocks and of block I records these rules leave alone are skipped,
    // but the latter count in I990.
    QByteArray file =
        "|0000|LECD|01012024|31122024|EMPRESA|\r\n" + golden() + "|9001|0|\r\n|9990|3|\r\n";
    // I010 is outside the rules checked here, yet it belongs to block I, so the I990 below has to
    // go up to 24 with it.
    file.replace("|I001|0|\r\n", "|I001|0|\r\n|I010|G|9.00|\r\n");
    file.replace("|I990|23|", "|I990|24|");
    const Verification v = verifyBlock(file);
    EXPECT_TRUE(v.findings.empty()) << texts(v).toStdString();
    // The input has 27 lines; 0000, 9001 and 9990 belong to other blocks and are left out of the
    // count.
    EXPECT_EQ(v.lines, 24);
}

// A record name that is garbled (a blank, a NUL, lower case) or of no record is named with
// its line; it still counts as a line of block I when it begins with I.
TEST(EcdChecker, AGarbledRecordNameIsNamedWithItsLine) {
    struct Case {
        // A QByteArray and not a C string, because one of the names contains a NUL and needs its
        // length kept.
        QByteArray reg;
        const char* shown;
    };
    // The literals are split on purpose. "\0" followed directly by 55 would be read as one octal
    // escape, and "\xBD" followed by 55 as one longer hex escape. The explicit length 5 keeps the
    // bytes after the NUL, and the message must show that NUL as U+FFFD.
    const Case cases[] = {{"I155 ", "I155 "},
                          {QByteArray("I1\0"
                                      "55",
                                      5),
                           "I1\xEF\xBF\xBD"
                           "55"},
                          {"I999", "I999"},
                          {"i155", "i155"}};
    for (const Case& c : cases) {
        QByteArray block = golden();
        // The garbled line has the start of an I155 but must not be checked as one: standing
        // before the I150, it would otherwise bring a second finding.
        block.replace("|I001|0|\r\n", "|I001|0|\r\n|" + c.reg + "|1.1||0,00|D|\r\n");
        // "i155" in lower case does not count as a line of block I, so its I990 stays at 23; the
        // other three names raise it to 24.
        if (c.reg.startsWith('I')) block.replace("|I990|23|", "|I990|24|");
        const Verification v = verifyBlock(block);
        EXPECT_EQ(texts(v), QStringLiteral("erro: Linha 2: \"%1\" não é um registro do leiaute.\n")
                                .arg(QString::fromUtf8(c.shown)))
            << c.shown;
    }
}

// What the validator allows: a level that skips one below its superior's (the block's own
// level-4 accounts under level 1) and fields past a record's own at the end of a line.
TEST(EcdChecker, SkippedLevelsAndExtraTrailingFieldsPass) {
    QByteArray block = golden();
    // One extra field with text in it here, two empty ones on the I355 below. Only a surplus is
    // tolerated: too few fields is an error, as the table above has it for the I350.
    block.replace("|I150|01112024|30112024|", "|I150|01112024|30112024|campo novo|");
    block.replace("|I355|3.1||750,50|C|", "|I355|3.1||750,50|C|||");
    const Verification v = verifyBlock(block);
    EXPECT_TRUE(v.findings.empty()) << texts(v).toStdString();
}

// A line past the longest one read is an error once, its rest is skipped, and the lines
// after it are read with their numbers.
TEST(EcdChecker, ALineTooLongIsCutAndTheRestRead) {
    QByteArray block = golden();
    // Three times the limit, so that more than two further limits' worth of text is left after the
    // cut. A reader that skipped just one more chunk would take the remainder for a new line and
    // shift the numbers after it.
    const QByteArray longName(3 * kMaxLineBytes, 'x');
    block.replace("|Caixa|", "|Caixa " + longName + "|");
    block.replace("|I150|01122024|31122024|", "|I150|01122024|32122024|");
    const Verification v = verifyBlock(block);
    const QString all = texts(v);
    EXPECT_TRUE(all.startsWith(QStringLiteral("erro: Linha 3: mais de %1 caracteres; o resto da "
                                              "linha não foi lido.\n")
                                   .arg(kMaxLineBytes)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("I150, linha 15: campo DT_FIN"))) << all.toStdString();
}

// A block with more findings than are kept counts them all.
TEST(EcdChecker, FindingsBeyondTheKeptOnesAreCounted) {
    QByteArray block = golden();
    QByteArray unknown;
    for (int i = 0; i < 150; ++i) unknown += "|I999|\r\n";
    block.replace("|I001|0|\r\n", "|I001|0|\r\n" + unknown);
    // 23 + 150 = 173. With the old count, the I990 would add an error of its own and errors()
    // would be 151.
    block.replace("|I990|23|", "|I990|173|");
    const Verification v = verifyBlock(block);
    // The list stops at the limit while errors() goes on counting, so a caller must take the total
    // from errors() and not from the size of the list.
    EXPECT_EQ(v.findings.size(), Verification::kKeptFindings);
    EXPECT_EQ(v.errors(), 150);
    EXPECT_EQ(v.findings.back().text,
              QString::fromUtf8("Linha 101: \"I999\" não é um registro do leiaute."));
}

}  // namespace
