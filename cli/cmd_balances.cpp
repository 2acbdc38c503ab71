// `balancete balances --db FILE|CONNINFO [--empresa N] [--mes M --ano Y] [--usuario U]`:
// the account balances of a company for one month (by default the latest month with
// movement): previous balance, debits, credits and current balance of every account with
// any of them, each account carrying its whole sub-tree, from the day totals and the
// running balances of the database, a SQLite file or a PostgreSQL server, read through the
// access layer like every other reader.
#include <QDateTime>
#include <QTextStream>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Books.h"
#include "cli/Command.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Seed.h"
#include "server/Target.h"

namespace {

cli::OptionSpecs balancesOptions() {
    return {{"db", "ARQUIVO|CONEXÃO", "banco de dados: arquivo ou servidor PostgreSQL"},
            {"empresa", "N", "código da empresa (padrão: a empresa de demonstração)"},
            {"mes", "M", "mês, com --ano"},
            {"ano", "A", "ano, com --mes"},
            {"usuario", "U", "usuário da conexão (só arquivo; no servidor, o login)"}};
}

// "1.234,50" for cents, without sign.
std::string amount(std::int64_t cents) {
    // Negating the lowest 64-bit value directly would overflow, so one is added before the
    // negation and given back after the change to unsigned. For -5: -(-5 + 1) is 4, plus 1 is 5.
    const std::uint64_t a = cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1
                                      : static_cast<std::uint64_t>(cents);
    const std::string digits = std::to_string(a / 100);
    std::string whole;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the number of digits still to come is a multiple of three. For
        // 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1.234.567. The test i
        // > 0 keeps 123 from becoming .123.
        if (i > 0 && (digits.size() - i) % 3 == 0) whole += '.';
        whole += digits[i];
    }
    // Four characters hold the comma, two digits and the closing zero. The value is a remainder of
    // 100, so it never needs a third digit.
    char frac[4];
    std::snprintf(frac, sizeof frac, ",%02u", static_cast<unsigned>(a % 100));
    return whole + frac;
}

// Amount with its side letter: D for debit (positive), C for credit, none for zero.
std::string sided(std::int64_t cents) {
    // Zero gets two blanks in place of a blank and a letter, so its digits stay in line with the
    // others in a right-aligned column.
    return amount(cents) + (cents > 0 ? " D" : cents < 0 ? " C" : "  ");
}

// Writes to stderr, which keeps messages out of a redirected report, and hands back the exit
// status so that callers can write "return fail(...)". Status 2 is used for a wrong command line,
// the default 1 for what the database answers or refuses.
int fail(const QString& text, int code = 1) {
    QTextStream(stderr) << "balancete balances: " << text << "\n";
    return code;
}

// Checks the whole command line before opening the database, then works in steps that feed each
// other. The company gives the head office (head) and the branch arguments; these become the two
// SQL fragments branchList and argRows; the month is taken from the options or looked up with
// them; and one last query yields the printed rows. Each database step has its own try block, so a
// database exception ends as a message and status 1.
int runBalances(const QStringList& args) {
    const cli::Options opts(args, balancesOptions());
    if (!opts.error().isEmpty()) return fail(opts.error(), 2);
    if (!opts.positional().isEmpty())
        return fail(QStringLiteral("argumento inesperado: %1").arg(opts.positional()[0]), 2);
    const QString file = opts.value(QStringLiteral("db"));
    if (file.isEmpty())
        return fail(QStringLiteral("informe o banco de dados com --db ARQUIVO ou --db CONEXÃO"), 2);
    const bool onServer = server::isServerTarget(file.toStdString());
    if (onServer && opts.has(QStringLiteral("usuario")))
        return fail(QStringLiteral("--usuario vale só para um arquivo: no servidor, o usuário é o "
                                   "login da conexão"),
                    2);

    // Giving the option with only blanks is an error of its own, so that it is not taken for
    // leaving the option out.
    if (opts.has(QStringLiteral("usuario")) &&
        opts.value(QStringLiteral("usuario")).trimmed().isEmpty())
        return fail(QStringLiteral("--usuario precisa de um nome de usuário"), 2);

    bool ok = true;
    // The default company is turned into text so that it goes through the same conversion and test
    // as a typed one. Text that is not a number clears ok; zero and negative codes are caught by
    // the second condition.
    const std::int64_t company =
        opts.value(QStringLiteral("empresa"), QString::number(server::kDemoCompany))
            .toLongLong(&ok);
    if (!ok || company <= 0)
        return fail(
            QStringLiteral("--empresa deve ser um código de empresa (número inteiro positivo)"), 2);
    // Both are set or both stay empty: the test below refuses one option without the other, and
    // the later lookup fills the two together. That is why testing month alone is enough further
    // down.
    std::optional<int> month, year;
    if (opts.has(QStringLiteral("mes")) != opts.has(QStringLiteral("ano")))
        return fail(QStringLiteral("--mes e --ano devem ser informados juntos"), 2);
    if (opts.has(QStringLiteral("mes"))) {
        bool okM = true, okY = true;
        month = opts.value(QStringLiteral("mes")).toInt(&okM);
        year = opts.value(QStringLiteral("ano")).toInt(&okY);
        // The conversion flag is tested along with the range, and all of it before a QDate is
        // built from the two numbers.
        if (!okM || *month < 1 || *month > 12)
            return fail(QStringLiteral("mês inválido: %1 (use 1 a 12)")
                            .arg(opts.value(QStringLiteral("mes"))),
                        2);
        if (!okY || *year < 1900 || *year > 9999)
            return fail(QStringLiteral("ano inválido: %1").arg(opts.value(QStringLiteral("ano"))),
                        2);
    }

    // Declared outside the try block so that the opened books last until the function returns; the
    // queries of the later blocks still need them.
    cli::Books books;
    std::string name;
    std::int64_t head = company;
    std::vector<std::int64_t> branchArgs;  // branch id + 1; 1 = head office
    QString sql;
    try {
        books = cli::openBooks(file, {opts.value(QStringLiteral("usuario")), false});

        // The company, the head office whose chart is used and the branches whose movement
        // counts.
        TQuery q;
        // The permission is fetched as a count beside the name and not as a filter. No row then
        // means that the company does not exist, and a row with zero that this user may not see
        // it, so each case gets its own message.
        q.SQL.Assign(
            {QStringLiteral("SELECT E.RAZAO_SOCIAL,"),
             QStringLiteral("       (SELECT COUNT(*) FROM VELOR.EMPRESAS_PERMITIDAS P"),
             QStringLiteral("         WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA) PERMITIDA"),
             QStringLiteral("  FROM VELOR_FIS.EMPRESA E"),
             QStringLiteral(" WHERE E.CODIGO_EMPRESA = :EMPRESA")});
        q.ParamByName(QStringLiteral("EMPRESA")).SetValue(static_cast<qlonglong>(company));
        q.Open();
        if (q.IsEmpty()) return fail(QStringLiteral("empresa %1 não cadastrada").arg(company));
        if (q.FieldByName(QStringLiteral("PERMITIDA")).AsInteger() == 0)
            return fail(QStringLiteral("o usuário %1 não tem acesso à empresa %2")
                            .arg(books->Connection()->user())
                            .arg(company));
        name = q.FieldByName(QStringLiteral("RAZAO_SOCIAL")).AsString().toStdString();

        TQuery filial;
        filial.SQL.Assign(
            {QStringLiteral("SELECT CODIGO_EMPRESA, ID_FILIAL FROM VELOR_FIS.FILIAL"),
             QStringLiteral(" WHERE CODIGO_EMPRESA_FILIAL = :EMPRESA ORDER BY ID_FILIAL")});
        filial.ParamByName(QStringLiteral("EMPRESA")).SetValue(static_cast<qlonglong>(company));
        filial.Open();
        // A company found in CODIGO_EMPRESA_FILIAL is a branch of another one. If company 7 is
        // branch 2 of company 5, head becomes 5, whose chart is used, and branchArgs holds just 3,
        // so only the branch's own movement counts.
        if (!filial.IsEmpty()) {  // a branch: its own movement in its head office's chart
            head = std::llround(filial.FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat());
            branchArgs.push_back(
                std::llround(filial.FieldByName(QStringLiteral("ID_FILIAL")).AsFloat()) + 1);
        } else {
            // A head office reports itself and all its branches together. It has no row of its own
            // in FILIAL, so its argument 1 (id 0) is put in first; with branches 1 and 2 the list
            // becomes 1, 2, 3.
            branchArgs.push_back(1);
            TQuery b;
            b.SQL.Assign({QStringLiteral("SELECT ID_FILIAL FROM VELOR_FIS.FILIAL"),
                          QStringLiteral(" WHERE CODIGO_EMPRESA = :MATRIZ ORDER BY ID_FILIAL")});
            b.ParamByName(QStringLiteral("MATRIZ")).SetValue(static_cast<qlonglong>(head));
            for (b.Open(); !b.Eof(); b.Next())
                branchArgs.push_back(
                    std::llround(b.FieldByName(QStringLiteral("ID_FILIAL")).AsFloat()) + 1);
        }
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    // The branch ids and arguments are numbers read from the database, written here.
    QString branchList, argRows;
    // The same branches are written in two forms. For arguments 1 and 3, branchList is "0,2", the
    // ids that NVL(ID_FILIAL, 0) is compared with, and argRows is a two-row SELECT of 1 and 3, one
    // for each call of SALDO_ANTERIOR. Both paths above add at least one argument, so neither
    // fragment is empty, which would break the SQL.
    for (std::int64_t a : branchArgs) {
        branchList += (branchList.isEmpty() ? "" : ",") + QString::number(a - 1);
        argRows +=
            (argRows.isEmpty() ? QStringLiteral("SELECT ") : QStringLiteral(" UNION ALL SELECT ")) +
            QString::number(a) + QStringLiteral(" ARG FROM DUAL");
    }

    try {
        // The latest month is searched only among accounts of the head office's chart and the
        // chosen branches, so movement elsewhere does not shift the default.
        if (!month) {
            TQuery q;
            q.SQL.Assign({QStringLiteral("SELECT TO_CHAR(MAX(S.DATA), 'YYYYMM') ULTIMO"),
                          QStringLiteral("  FROM VELOR_FIS.SALDO_CONTA S"),
                          QStringLiteral("  JOIN VELOR_FIS.CONTA_CONTABIL C ON "
                                         "C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL"),
                          QStringLiteral(" WHERE C.CODIGO_EMPRESA = :MATRIZ"),
                          QStringLiteral("   AND NVL(S.ID_FILIAL, 0) IN (%1)").arg(branchList)});
            q.ParamByName(QStringLiteral("MATRIZ")).SetValue(static_cast<qlonglong>(head));
            q.Open();
            // MAX over no rows still returns one row, holding a null, so IsEmpty alone would not
            // reveal a company without movement. The length test does, as YYYYMM always has six
            // characters.
            const QString last = q.IsEmpty() ? QString() : q.Fields(0).AsString();
            if (last.size() != 6)
                return fail(QStringLiteral("a empresa %1 não tem movimento").arg(company));
            // "202403" splits into year 2024 and month 3.
            year = last.left(4).toInt();
            month = last.mid(4).toInt();
        }
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    const QDate first(*year, *month, 1);
    // The month is the half-open range from first up to but not including next. This needs no
    // month length, includes times on the last day, and lets December run into January of the next
    // year.
    const QDate next = first.addMonths(1);

    // Per account of the chart: its own previous balance over the branches, and its
    // month's debits and credits, in cents; then each account sums its sub-tree (itself
    // and the classifications that start with its own and a dot).
    sql =
        QStringLiteral(
            "SELECT C.CLASSIFICACAO, C.DESCRICAO, "
            "VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) NIVEL,\n"
            "       SUM(A.SA) SA, SUM(A.D) D, SUM(A.C) C\n"
            "  FROM VELOR_FIS.CONTA_CONTABIL C\n"
            "  JOIN (SELECT F.CLASSIFICACAO CLS,\n"
            "               (SELECT "
            "SUM(ROUND(VELOR_FIS.PKG_CONTA_CONTABIL.SALDO_ANTERIOR(F.CODIGO_CONTA_CONTABIL, "
            ":INICIO,\n"
            "                                                                             B.ARG, "
            "NULL, NULL, NULL) * 100))\n"
            "                  FROM (%1) B) SA,\n"
            "               NVL(M.D, 0) D, NVL(M.C, 0) C\n"
            "          FROM VELOR_FIS.CONTA_CONTABIL F\n"
            "          LEFT JOIN (SELECT CODIGO_CONTA_CONTABIL, SUM(ROUND(TOTAL_DEBITO * 100)) D,\n"
            "                            SUM(ROUND(TOTAL_CREDITO * 100)) C\n"
            "                       FROM VELOR_FIS.SALDO_CONTA\n"
            "                      WHERE DATA >= :INICIO AND DATA < :FIM AND NVL(ID_FILIAL, 0) IN "
            "(%2)\n"
            "                      GROUP BY CODIGO_CONTA_CONTABIL) M\n"
            "            ON M.CODIGO_CONTA_CONTABIL = F.CODIGO_CONTA_CONTABIL\n"
            "         WHERE F.CODIGO_EMPRESA = :MATRIZ) A\n"
            "    ON A.CLS = C.CLASSIFICACAO\n"
            "    OR (A.CLS > C.CLASSIFICACAO || '.' AND A.CLS < C.CLASSIFICACAO || '/')\n"
            " WHERE C.CODIGO_EMPRESA = :MATRIZ\n"
            " GROUP BY C.CODIGO_CONTA_CONTABIL, C.CLASSIFICACAO, C.DESCRICAO\n"
            "HAVING SUM(A.SA) <> 0 OR SUM(A.D) <> 0 OR SUM(A.C) <> 0\n"
            " ORDER BY C.CLASSIFICACAO")
            .arg(argRows, branchList);

    QTextStream out(stdout);
    char ref[64];
    std::snprintf(ref, sizeof ref, "%02d/%04d", *month, *year);
    out << "Empresa: (" << QString::asprintf("%02lld", static_cast<long long>(company)) << ") "
        << QString::fromStdString(name) << "\n"
        << "Referência: " << ref << "   Filiais (id): " << branchList << "\n\n";
    // A negative width aligns left, a positive one right. The row format below repeats these six
    // widths, so both must change together. The line of dashes takes its length from this header:
    // 136 characters of columns and 5 blanks.
    const QString header = QStringLiteral("%1 %2 %3 %4 %5 %6")
                               .arg(QStringLiteral("Classificação"), -16)
                               .arg(QStringLiteral("Descrição"), -44)
                               .arg(QStringLiteral("Saldo anterior"), 20)
                               .arg(QStringLiteral("Débitos"), 18)
                               .arg(QStringLiteral("Créditos"), 18)
                               .arg(QStringLiteral("Saldo atual"), 20);
    out << header << "\n" << QString(header.size(), QLatin1Char('-')) << "\n";
    try {
        TQuery q;
        q.SQL.SetText(sql);
        // INICIO and MATRIZ each stand at two places in the SQL and are set once by name. INICIO
        // bounds both the previous balance and the month's movement, so the two parts meet without
        // gap or overlap.
        q.ParamByName(QStringLiteral("INICIO")).SetValue(first.startOfDay());
        q.ParamByName(QStringLiteral("FIM")).SetValue(next.startOfDay());
        q.ParamByName(QStringLiteral("MATRIZ")).SetValue(static_cast<qlonglong>(head));
        std::int64_t rows = 0;
        // The SQL already returns cents, but AsFloat hands them over as a floating-point number.
        // Rounding restores the integer, where a plain cast would turn 123449.9999 into 123449.
        auto cents = [&q](int field) { return std::llround(q.Fields(field).AsFloat()); };
        for (q.Open(); !q.Eof(); q.Next()) {
            ++rows;
            const int level = q.Fields(2).AsInteger();
            const std::int64_t before = cents(3), debit = cents(4), credit = cents(5);
            // Each level below the first indents by two blanks, so level 3 starts after four. The
            // cut to 44 comes after the indentation, as the blanks count towards the column and a
            // longer text would push the amounts to the right.
            const QString description =
                (QString(2 * (level - 1), QLatin1Char(' ')) + q.Fields(1).AsString()).left(44);
            // Balances are signed with debit positive, so the current one is previous plus debits
            // minus credits. With 1.000,00 D before, debits of 200,00 and credits of 1.500,00, the
            // sum is 100000 + 20000 - 150000 = -30000 cents, printed as 300,00 C.
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(q.Fields(0).AsString(), -16)
                       .arg(description, -44)
                       .arg(QString::fromStdString(sided(before)), 20)
                       .arg(QString::fromStdString(amount(debit)), 18)
                       .arg(QString::fromStdString(amount(credit)), 18)
                       .arg(QString::fromStdString(sided(before + debit - credit)), 20)
                << "\n";
        }
        // Without this line a month with no account to list would end after the heading and look
        // cut off.
        if (rows == 0) out << "(nenhuma conta com saldo ou movimento no mês)\n";
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    return 0;
}

}  // namespace

// The same balancesOptions() serves the registration and the parsing in runBalances, so an option
// added there reaches both.
REGISTER_COMMAND(
    balances, "balances",
    "--db ARQUIVO|CONEXÃO [--empresa N] [--mes M --ano A] [--usuario U]   saldos das contas no mês",
    balancesOptions(), runBalances);
