#include "orders/rangedeletion.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace orders::range {

QString checkRange(const QString& year, const QString& first, const QString& last) {
    const double a = conv::val(first), b = conv::val(last);
    if (a == 0)
        return kFirstZero;
    if (b == 0)
        return kLastZero;
    if (a > b)
        return kFirstAfterLast;
    const double y = conv::val(year);
    if (y < 1 || y > 9999 || y != double(qint64(y)))
        return kBadYear;
    return {};
}

Deleted deleteRange(QSqlDatabase db, int year, double first, double last) {
    Deleted d;
    database::Transaction tx(db);
    database::Statement headers(db, QStringLiteral("DELETE FROM testa WHERE anno = ? and numero >= ? and numero <= ?"));
    database::Statement lines(db, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? and bnumer >= ? and bnumer <= ?"));
    if (!headers.exec({year, first, last})) {
        d.error = headers.lastError();
        return d;
    }
    d.headers = headers.numRowsAffected();
    if (!lines.exec({year, first, last})) {
        d.error = lines.lastError();
        return {0, 0, d.error};
    }
    d.lines = lines.numRowsAffected();
    QString why;
    if (!tx.commit(&why))
        return {0, 0, QStringLiteral("Impossibile salvare la cancellazione degli ordini: %1").arg(why)};
    return d;
}

int markAllSent(QSqlDatabase db, QString* error) {
    database::Transaction tx(db);
    database::Statement st(db, QStringLiteral("UPDATE movimenti SET bflag3 = 1 WHERE bflag3 IS NOT 1"));
    if (!st.exec()) {
        if (error)
            *error = st.lastError();
        return -1;
    }
    const int n = st.numRowsAffected();
    QString why;
    if (!tx.commit(&why)) {
        if (error)
            *error = QStringLiteral("Impossibile salvare le righe trasmesse: %1").arg(why);
        return -1;
    }
    return n;
}

}  // namespace orders::range
