// The books a command reads, opened from its --db option.
#include "cli/Books.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <string>

#include "platform/core/BesideFile.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Connection.h"
#include "trial_balance/TrialBalanceStatements.h"

namespace cli {

// Opens the database a command reads, ties a read run to it, keeps output files off it and turns
// exceptions into an exit code. openBooks opens the TDatabase first and then, if asked, starts the
// TReadRun; move assignment and destructor release them in the opposite order. refuseBooksAsTarget
// uses the same open connection to learn the database's file name, and onBooks wraps the work done
// with the books.
Books::Books() = default;
Books::Books(Books&&) noexcept = default;
Books& Books::operator=(Books&& other) noexcept {
    run = std::move(other.run);  // the old run ends before its database closes
    db = std::move(other.db);
    return *this;
}
// Defined here, where TDatabase and TReadRun are complete types, since the header only declares
// them. The reset keeps the run ending first even if the two fields change places.
Books::~Books() { run.reset(); }

Books openBooks(const QString& target, const BooksOptions& options) {
    Books books;
    auto& db = books.db;
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->Params.Add(QStringLiteral("SERVER NAME=") + target);
    if (!options.usuario.isEmpty()) db->Params.Add(QStringLiteral("USER NAME=") + options.usuario);
    db->Open();
    // Connection() is used only once Open has succeeded; if Open throws, books is destroyed with
    // no run started.
    if (options.readOnce) db->Connection()->readOnce();
    if (options.run) books.run = std::make_unique<TReadRun>();
    return books;
}

namespace {

// True when the file A is the file B: the same one when A exists, else a file not made yet
// under the same name in the same folder.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, and hard links share device and inode, so either kind of alias
    // compares equal.
    const bool aIs = ::stat(a.c_str(), &sa) == 0, bIs = ::stat(b.c_str(), &sb) == 0;
    // When just one of the two exists they cannot be the same file.
    if (aIs || bIs) return aIs && bIs && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Splits into folder and name: "x.db" gives "." and "x.db", "/x.db" gives "/" and "x.db".
    const auto split = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::make_pair(std::string("."), path);
        return std::make_pair(slash == 0 ? std::string("/") : path.substr(0, slash),
                              path.substr(slash + 1));
    };
    const auto [dirA, nameA] = split(a);
    const auto [dirB, nameB] = split(b);
    // Neither file exists, so the stats refill sa and sb with the folders before the comparison
    // reads them.
    return nameA == nameB && ::stat(dirA.c_str(), &sa) == 0 && ::stat(dirB.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void refuseBooksAsTarget(const Books& books, const QString& option, const QString& target) {
    server::Connection* file = books.db ? books.db->Connection()->sqlite() : nullptr;
    if (!file) return;
    const char* name = sqlite3_db_filename(file->db(), "main");
    if (!name || !*name) return;  // a database in memory
    const std::string database(name);
    const std::string written = QFile::encodeName(ResolveWriteTarget(target)).toStdString();
    // The empty suffix stands for the database itself. A companion such as "x.db-wal" may not
    // exist yet, which sameFile allows for.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const std::string part = database + side;
        if (!sameFile(written, part)) continue;
        const QString what =
            *side ? QStringLiteral("o arquivo %1 do banco de dados que está sendo lido (%2)")
                        .arg(QFile::decodeName(QByteArray::fromStdString(part)),
                             QFile::decodeName(name))
                  : QStringLiteral("o próprio banco de dados que está sendo lido (%1)")
                        .arg(QFile::decodeName(name));
        throw Exception(QStringLiteral("--%1 %2: é %3; nada foi gravado e o banco de dados "
                                       "ficou como estava. Informe outro arquivo de saída.")
                            .arg(option, target, what));
    }
}

// Just these two exception types become a message and 1; others pass on to the caller.
int onBooks(const QString& command, QTextStream& err, const std::function<int()>& body) {
    try {
        return body();
    } catch (const trial_balance::ETrialBalanceInput& e) {
        err << e.Message() << "\n";
    } catch (const Exception& e) {
        err << "balancete " << command << ": " << e.Message() << "\n";
    }
    return 1;
}

}  // namespace cli
