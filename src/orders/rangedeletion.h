#pragma once
// The check of the range of orders the range deletion removes (the removal itself is the order
// document's, orders::removeOrders).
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

}  // namespace orders::range
