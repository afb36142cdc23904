#pragma once
// Opening the other program's database by its logical path, and tables built in place of a file. The
// readers of that program's tables take an mdb::Source: the file itself, or (where no file of that
// format can be written, as in tests) tables put in its place with setOpener.
#include "platform/mdb.h"

#include <functional>
#include <memory>
#include <vector>

namespace mdb {

// The other store program's database: always on drive C, whatever the program's own drive.
inline constexpr char kCalve[] = "C:\\programmi\\calve\\dati.mdb";

// Tables held in memory, read as a database's would be (names matched without regard to case).
class Tables : public Source {
public:
    void add(Table table);
    std::optional<Table> read(const QString& table, QString* error = nullptr) const override;

private:
    std::vector<Table> tables_;
};

// The database at a logical path ("C:\programmi\calve\dati.mdb"), read only: nullptr with an Italian
// error when the file is missing or is not a database of that format.
std::shared_ptr<const Source> openSource(const QString& logicalPath, QString* error = nullptr);

// What openSource gives for a logical path in place of the file (nullptr: no database there). An empty
// opener puts the files back.
using Opener = std::function<std::shared_ptr<const Source>(const QString& logicalPath, QString* error)>;
void setOpener(Opener opener);

}  // namespace mdb
