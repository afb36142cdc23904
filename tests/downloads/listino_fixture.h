#pragma once
// Price-list lines and database snapshots for the download tests.
#include "platform/codec.h"
#include "platform/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace fixture {

struct Articolo {
    QString codice = QStringLiteral("000000001");  // columns 1-9 as written
    QString descrizione = QStringLiteral("ARTICOLO");
    QString imballo = QStringLiteral("  6");
    QString iva = QStringLiteral("22");
    QString prezzo = QStringLiteral("0100000");  // 7 digits, 4 implied decimals
    QString ean = QStringLiteral("8000000000001");
    QString gruppo = QStringLiteral("GRUPPO");
    QString dal = QStringLiteral("01/12/2026");
    QString al = QStringLiteral("31/12/2026");
    QString settore = QStringLiteral("1");
};

// A price-list line with every field at its column (202 characters).
inline QString riga(const Articolo& a) {
    QString l(202, QLatin1Char(' '));
    const auto put = [&](int start, int width, const QString& v) { l.replace(start - 1, width, v.left(width).leftJustified(width)); };
    put(1, 9, a.codice);
    put(10, 30, a.descrizione);
    put(40, 2, QStringLiteral("PZ"));
    put(42, 3, a.imballo);
    put(45, 2, a.iva);
    put(47, 7, a.prezzo);
    put(54, 13, a.ean);
    put(67, 20, a.gruppo);
    put(87, 20, QStringLiteral("SOTTOGRUPPO"));
    put(148, 3, QStringLiteral("012"));
    put(154, 10, a.dal);
    put(164, 10, a.al);
    put(182, 1, a.settore);
    put(202, 1, QStringLiteral(" "));
    return l;
}

inline QByteArray file(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += codec::encode(l) + "\r\n";
    return out;
}

// Every row of the tables an update touches, as text, to compare a database before and after.
inline QString snapshot(QSqlDatabase db) {
    QString out;
    for (const char* t : {"articolo", "codean", "variazioni", "listini", "locte", "locmo"}) {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(t)));
        out += QLatin1String(t) + QLatin1Char('\n');
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

}  // namespace fixture
