// The books a command reads, opened from its --db option.
#include "cli/Books.h"

#include "platform/db/DB.h"
#include "platform/db/Engine.h"

namespace cli {

std::unique_ptr<TDatabase> openBooks(const QString& target, const BooksOptions& options) {
    auto db = std::make_unique<TDatabase>();
    db->DatabaseName = QStringLiteral("Data_Base");
    db->Params.Add(QStringLiteral("SERVER NAME=") + target);
    if (!options.usuario.isEmpty()) db->Params.Add(QStringLiteral("USER NAME=") + options.usuario);
    db->Open();
    if (options.readOnce) db->Connection()->readOnce();
    return db;
}

}  // namespace cli
