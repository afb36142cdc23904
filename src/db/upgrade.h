#pragma once
// The schema upgrade run at every start: adds the tables and fields of a fixed list that the database
// lacks. On a database that has them all it only reads the schema.
#include <QString>
#include <QStringList>

namespace db {

struct UpgradeEntry {
    QString table;
    QString field;
    QString type;  // "text", "single", "date", "int"
    QString size;  // "(50)" or empty
};

// The list, in order.
const QList<UpgradeEntry>& upgradeList();

struct UpgradeResult {
    bool ok = true;
    QString error;          // Italian text naming the failing statement or the open failure
    QStringList executed;   // the statements run, in order
};

// Opens the database at the logical path, runs both passes and closes what it opened.
UpgradeResult inserisco_nuovi_campi(const QString& percorsoDati);

}  // namespace db
