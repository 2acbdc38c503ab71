// The books a command reads, opened from its --db option.
#include "cli/Books.h"

#include "platform/db/DB.h"
#include "platform/db/Engine.h"
#include "server/Connection.h"
#include "trial_balance/TrialBalanceStatements.h"

namespace cli {

Books::Books() = default;
Books::Books(Books&&) noexcept = default;
Books& Books::operator=(Books&& other) noexcept {
    run = std::move(other.run);  // the old run ends before its database closes
    db = std::move(other.db);
    return *this;
}
Books::~Books() { run.reset(); }

Books openBooks(const QString& target, const BooksOptions& options) {
    Books books;
    auto& db = books.db;
    db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->Params.Add(QStringLiteral("SERVER NAME=") + target);
    if (!options.usuario.isEmpty()) db->Params.Add(QStringLiteral("USER NAME=") + options.usuario);
    db->Open();
    if (options.readOnce) db->Connection()->readOnce();
    if (options.run) books.run = std::make_unique<TReadRun>();
    return books;
}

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
