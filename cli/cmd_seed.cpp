// `balancete seed FILE|CONNECTION [--scale N] [--anos N] [--force]`: makes the demo database, as a
// SQLite file or on a PostgreSQL server (postgresql://... or a libpq keyword string).
#include <QTextStream>
#include <chrono>

#include "cli/Command.h"
#include "server/PgServer.h"
#include "server/Seed.h"
#include "server/Target.h"

namespace {

// Creates the demonstration database at the target given and prints how much was put in it.
// runSeed checks every argument first, so a bad command line ends with 2 before the target is
// touched; seedTarget then does all the work and returns the counts that the summary prints. A
// database error ends with 1 and no summary.
cli::OptionSpecs seedOptions() {
    return {{"scale", "N", "multiplica o volume de dados (benchmarks)"},
            {"anos", "N", "anos de lançamentos, o último 2024 (padrão 2)"},
            {"force", nullptr, "substitui um arquivo existente"},
            {"encerrar-sessoes", nullptr,
             "com --force num servidor: encerra as sessões que usam o banco de dados"}};
}

int runSeed(const QStringList& args) {
    QTextStream out(stdout), err(stderr);
    const cli::Options opts(args, seedOptions());
    if (!opts.error().isEmpty()) {
        err << "balancete seed: " << opts.error() << "\n";
        return 2;
    }
    // Exactly one target is required; none or two or more give the usage line.
    if (opts.positional().size() != 1) {
        err << "uso: balancete seed ARQUIVO|postgresql://... [--scale N] [--anos N] [--force "
               "[--encerrar-sessoes]]\n";
        return 2;
    }
    bool ok = true;
    // The default goes through the same conversion as a typed value. toInt sets ok each time, so
    // one variable serves both options.
    const int scale = opts.value(QStringLiteral("scale"), QStringLiteral("1")).toInt(&ok);
    // "1.5" and "abc" fail the conversion, while 0 and 101 convert and are stopped by the bounds.
    if (!ok || scale < 1 || scale > 100) {
        err << "balancete seed: --scale deve ser um número inteiro de 1 a 100\n";
        return 2;
    }
    const int anos = opts.value(QStringLiteral("anos"), QStringLiteral("2")).toInt(&ok);
    if (!ok || anos < 1 || anos > 20) {
        err << "balancete seed: --anos deve ser um número inteiro de 1 a 20\n";
        return 2;
    }
    // Started after the checks, on a clock that never goes backwards, so the time shown covers the
    // seeding only.
    const auto started = std::chrono::steady_clock::now();
    server::SeedOptions options;
    options.scale = scale;
    options.years = anos;
    server::SeedCounts n;
    const std::string target = opts.positional()[0].toStdString();
    try {
        const bool force = opts.has(QStringLiteral("force"));
        const bool end = opts.has(QStringLiteral("encerrar-sessoes"));
        // Ending sessions needs both --force and a server target; with either missing the command
        // stops here, before anything is replaced.
        if (end && (!force || !server::isServerTarget(target))) {
            err << "balancete seed: --encerrar-sessoes vale só com --force num servidor; um "
                   "arquivo em uso por outro programa não é substituído\n";
            return 2;
        }
        // Assigned inside the try, but n is declared outside so that the summary can read it.
        n = server::pg::seedTarget(target, options, force, end);
    } catch (const server::DbError& e) {
        err << "balancete seed: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The summary prints this description instead of the raw argument.
    const QString where = QString::fromStdString(server::pg::describeTarget(target));
    out << "Banco de demonstração criado: " << where << " (escala " << scale << ", " << anos
        << " anos, " << QString::number(secs, 'f', 1) << " s)\n"
        << "  empresas:             " << n.companies << "\n"
        << "  filiais:              " << n.branches << "\n"
        << "  contas contábeis:     " << n.accounts << "\n"
        << "  lançamentos:          " << n.entries << "\n"
        << "  itens de lançamento:  " << n.items << "\n"
        << "  empresa " << server::kDemoCompany << ": " << n.mainAccounts << " contas, "
        << n.mainBranches << " filiais ativas, " << n.mainItems << " itens\n";
    return 0;
}

}  // namespace

REGISTER_CONSOLE_COMMAND(
    seed, "seed",
    "ARQUIVO|postgresql://... [--scale N] [--anos N] [--force [--encerrar-sessoes]]   cria o "
    "banco de demonstração",
    seedOptions(), runSeed);
