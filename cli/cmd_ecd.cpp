// `balancete ecd`: writes the ECD block I of a legal entity's year (the periodic balances
// and the result before the closing entries), checked before the file is written; with
// --verificar, checks a block I written by this or any other system.
#include <sys/stat.h>

#include <QFile>
#include <QTextStream>

#include "cli/Books.h"
#include "cli/Command.h"
#include "cli/RequestOptions.h"
#include "ecd/YearBlock.h"
#include "platform/db/DB.h"

namespace {

const char* const kUsage =
    "--db ARQUIVO --empresa N --ano AAAA [--de MM --ate MM] [--filiais 0,1,2] --saida ARQUIVO\n"
    "   ou: balancete ecd --verificar ARQUIVO";

cli::OptionSpecs options() {
    return {
        {"db", "ARQUIVO", "banco de dados"},
        {"empresa", "N", "código da empresa (a matriz da pessoa jurídica)"},
        {"ano", "AAAA", "ano civil da escrituração"},
        {"de", "MM", "primeiro mês (padrão 1)"},
        {"ate", "MM", "último mês (padrão 12)"},
        {"filiais", "0,1,2",
         "códigos das filiais (0: matriz); padrão: a matriz e as filiais de mesma raiz de CNPJ"},
        {"saida", "ARQUIVO", "arquivo do bloco I a gravar (ISO-8859-1, CR LF)"},
        {"verificar", "ARQUIVO", "verifica o bloco I de um arquivo e lista as falhas"},
    };
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// The findings listed, at most this many; the rest are counted.
constexpr int kListedFindings = 100;

// Shared by the check of an existing file and the writing of a new one; the caller picks the
// stream.
void printFindings(QTextStream& to, const ecd::Verification& v) {
    int listed = 0, errors = 0, warnings = 0;
    for (const ecd::Finding& f : v.findings) {
        if (listed == kListedFindings) break;
        to << (f.error ? "erro: " : "aviso: ") << f.text << "\n";
        ++listed;
        // The conditional picks the variable itself, so the increment lands on one of the two
        // counters.
        ++(f.error ? errors : warnings);
    }
    // The verifier keeps the first findings and counts them all.
    errors = v.errors() - errors;
    // From here both counters change meaning, from listed to left over. With 150 errors and 20
    // warnings in total, of which 90 and 10 were listed, the closing line reports 60 and 10.
    warnings = v.warnings() - warnings;
    if (errors + warnings > 0)
        to << QStringLiteral("... e mais %1 erro(s) e %2 aviso(s) não listados.")
                  .arg(errors)
                  .arg(warnings)
           << "\n";
}

// Findings and summary go to stdout, reasons for not checking at all to stderr. The status is 0
// only when the verification says ok, so a script can rely on it.
int verify(const QString& path) {
    QTextStream out(stdout), err(stderr);
    // Only a regular file: a device or a FIFO could be read without end, or wait forever.
    struct stat st {};
    // The test comes before the open, since opening a FIFO for reading already waits for a writer.
    // stat follows symbolic links, so a link to a regular file is accepted. When stat itself
    // fails, as for a missing file, the open below fails or succeeds on its own and gives the
    // reason.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        err << "balancete ecd: o arquivo \"" << path << "\" não é um arquivo comum ("
            << (S_ISDIR(st.st_mode)                          ? "é uma pasta"
                : S_ISFIFO(st.st_mode)                       ? "é um FIFO"
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "é um dispositivo"
                                                             : "não é um arquivo")
            << "); nada foi verificado.\n";
        return 1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "balancete ecd: não foi possível ler o arquivo \"" << path
            << "\": " << file.errorString() << "\n";
        return 1;
    }
    const ecd::Verification v = ecd::verifyStream(file);  // a line at a time
    printFindings(out, v);
    out << QStringLiteral(
               "Verificação do bloco I de %1: %2 linhas, %3 contas (I050), %4 "
               "períodos (I150), %5 saldos (I155); erros: %6, avisos: %7.")
               .arg(path)
               .arg(v.lines)
               .arg(v.accounts)
               .arg(v.periods)
               .arg(v.balances)
               .arg(v.errors())
               .arg(v.warnings())
        << "\n";
    return v.ok() ? 0 : 1;
}

// Two modes share the command: --verificar only reads a file, while otherwise a block is built
// from the database and saved. Errors in the options return 2 through the usage function, before
// any database is opened; failures in the work itself return 1.
int runEcd(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options o(args, options());
    auto usage = [&](const QString& why) {
        err << "balancete ecd: " << why << "\nuso: balancete ecd " << kUsage << "\n";
        return 2;
    };
    if (!o.error().isEmpty()) return usage(o.error());
    if (!o.positional().isEmpty())
        return usage(QStringLiteral("argumento inesperado: ") + o.positional().first());
    // Handled before the required options are tested, or a plain --verificar would be told that
    // --db is missing. Refusing the other options keeps a mixed command line from silently
    // ignoring half of what was asked.
    if (o.has(QStringLiteral("verificar"))) {
        for (const char* other : {"db", "empresa", "ano", "de", "ate", "filiais", "saida"})
            if (o.has(QString::fromLatin1(other)))
                return usage(QStringLiteral("--verificar não se combina com --%1")
                                 .arg(QString::fromLatin1(other)));
        return verify(o.value(QStringLiteral("verificar")));
    }
    for (const char* required : {"db", "empresa", "ano", "saida"})
        if (!o.has(QString::fromLatin1(required)))
            return usage(QStringLiteral("falta --%1").arg(QString::fromLatin1(required)));
    ecd::EcdRequest r;
    QString error;
    int empresa = 0;
    if (!cli::intOption(o, "empresa", 0, 999999, empresa, error) ||
        !cli::intOption(o, "ano", 1980, 9999, r.ano, error))
        return usage(error);
    r.empresa = empresa;
    // When --de or --ate is absent, its field keeps the value that EcdRequest starts with.
    if (o.has(QStringLiteral("de")) && !cli::intOption(o, "de", 1, 12, r.de, error))
        return usage(error);
    if (o.has(QStringLiteral("ate")) && !cli::intOption(o, "ate", 1, 12, r.ate, error))
        return usage(error);
    // Compared only after both are read, so a lone --de is also held against the default last
    // month.
    if (r.de > r.ate) return usage(QStringLiteral("--de deve ser um mês até --ate"));
    if (o.has(QStringLiteral("filiais"))) {
        r.filiais = o.value(QStringLiteral("filiais")).split(QLatin1Char(','));
        if (!cli::branchCodes(r.filiais, error)) return usage(error);
        // branchCodes lets blank codes pass, so a list like " , " gets this far. Joined and
        // trimmed it is empty, and it is refused here instead of going on as a list that names no
        // branch.
        if (r.filiais.join(QString()).trimmed().isEmpty()) {
            err << "É necessário informar a filial!\n";
            return 1;
        }
    }
    const QString saida = o.value(QStringLiteral("saida"));

    try {
        // books stays in scope until the try block ends, covering the company check and the build,
        // which read the database.
        const auto books = cli::openBooks(o.value(QStringLiteral("db")), {{}, true});
        // Comes ahead of the build and the save, so the target is checked before anything is
        // written to it.
        cli::refuseBooksAsTarget(books, QStringLiteral("saida"), saida);
        if (!cli::checkCompany(r.empresa, error)) {
            err << "balancete ecd: " << error << "\n";
            return 1;
        }
        // Building and saving are separate calls: if the build throws, control jumps to the
        // handlers below and the save is never reached.
        const ecd::EcdResult result = ecd::BuildEcdBlock(r);
        ecd::SaveEcdBlock(result.block, saida);
        const ecd::Verification& v = result.verification;
        QStringList codes;
        for (int c : result.filiais) codes << QString::number(c);
        out << "Bloco I do ECD gravado em " << saida << "\n";
        out << "Período: " << dateText(result.inicio) << " a " << dateText(result.fim);
        // encerramento is optional and may be read only after this test; without it the period
        // stands alone on the line.
        if (result.encerramento)
            out << "; resultado antes do encerramento em " << dateText(*result.encerramento);
        out << "\n";
        out << "Filiais: " << codes.join(QStringLiteral(", ")) << "\n";
        out << QStringLiteral("Linhas: %1 (I050: %2 contas; I150: %3 períodos; I155: %4 saldos)")
                   .arg(v.lines)
                   .arg(v.accounts)
                   .arg(v.periods)
                   .arg(v.balances)
            << "\n";
        // A saved block can still have findings, so they are listed on stdout with the rest of the
        // report, and the status stays 0.
        printFindings(out, v);
        out << QStringLiteral("Verificação: erros: %1, avisos: %2.")
                   .arg(v.errors())
                   .arg(v.warnings())
            << "\n";
        return 0;
    } catch (const ecd::EEcdRejected& e) {
        // Handlers are tried in order, so this one stands before the one for Exception. It has the
        // verification at hand and can list the findings that led to the refusal ahead of the
        // message.
        printFindings(err, e.verification);
        err << "balancete ecd: " << e.Message() << "\n";
        return 1;
    } catch (const Exception& e) {
        err << "balancete ecd: " << e.Message() << "\n";
        return 1;
    }
}

}  // namespace

REGISTER_CONSOLE_COMMAND(ecd_cmd, "ecd",
                         "--db ARQUIVO --empresa N --ano AAAA --saida ARQUIVO [opções] | "
                         "--verificar ARQUIVO   bloco I do ECD (saldos periódicos)",
                         options(), runEcd);
