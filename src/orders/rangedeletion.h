#pragma once
// Removing whole orders of a year by number range, and marking every order line as sent.
#include <QSqlDatabase>
#include <QString>

namespace orders::range {

inline const QString kFirstZero = QStringLiteral("Il numero iniziale ordini non può essere zero !!!");
inline const QString kLastZero = QStringLiteral("Il numero finale ordini non può essere zero !!!");
inline const QString kFirstAfterLast = QStringLiteral("Il numero iniziale non può essere maggiore del numero finale !!!");
inline const QString kBadYear = QStringLiteral("L'anno degli ordini non è corretto !!!");

// The numbers as typed are read by their leading number (text without one reads 0). The message that
// refuses the range, or empty when it can be deleted.
QString checkRange(const QString& year, const QString& first, const QString& last);

struct Deleted {
    int headers = 0;
    int lines = 0;
    QString error;  // empty on success; nothing is deleted otherwise
};

// Deletes every header of the year whose number lies in the range, whatever its state, and every line
// of the year whose order number lies in it (also lines without a header), headers first, all in one
// transaction.
Deleted deleteRange(QSqlDatabase db, int year, double first, double last);

// Marks every line of every order as sent (bflag3). Returns the lines changed, -1 on failure.
int markAllSent(QSqlDatabase db, QString* error = nullptr);

}  // namespace orders::range
