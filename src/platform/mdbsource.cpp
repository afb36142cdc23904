/*
 * Opens the other program's database as an mdb::Source, or whatever an opener set for tests gives
 * in its place, and serves tables built in memory. openSource asks the opener first, and only
 * otherwise opens the file at drive::realPath of the logical path.
 */
#include "platform/mdbsource.h"

#include "platform/drive.h"

namespace mdb {

namespace {

// A function-local static, made on first call and shared by openSource and setOpener.
Opener& opener() {
    static Opener o;
    return o;
}

}  // namespace

void Tables::add(Table table) { tables_.push_back(std::move(table)); }

// The first table whose name matches wins, and the caller gets a copy of it.
std::optional<Table> Tables::read(const QString& table, QString* error) const {
    for (const Table& t : tables_)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t;
    if (error)
        *error = QStringLiteral("Tabella %1 non trovata").arg(table);
    return std::nullopt;
}

std::shared_ptr<const Source> openSource(const QString& logicalPath, QString* error) {
    if (opener())
        return opener()(logicalPath, error);
    return Database::open(drive::realPath(logicalPath), error);
}

void setOpener(Opener o) { opener() = std::move(o); }

}  // namespace mdb
