#pragma once
// What the inventory tests share: the data folder with dati.db and datinv.db, the outlet data file,
// articles and EAN codes, the Inventario rows as text, and tables of the other program built in memory.
#include "app/modulo1.h"
#include "db/schema.h"
#include "platform/database.h"
#include "platform/mdbsource.h"
#include "platform/printer.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace inv {

inline QSqlDatabase dati() { return database::open(M().percorso_dati); }
inline QSqlDatabase datinv() { return database::open(M().percorso_datinv); }

inline void articolo(qint64 codart, const QString& desart, double przart, int ivart, const QString& umart = QStringLiteral("PZ")) {
    ASSERT_TRUE(database::exec(dati(), QStringLiteral("INSERT INTO articolo (codart, desart, przart, ivart, umart, imbart) VALUES (?,?,?,?,?,6)"),
                               {codart, desart, przart, ivart, umart}));
}

inline void ean(const QString& eanare, qint64 codare) {
    ASSERT_TRUE(database::exec(dati(), QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?,?)"), {eanare, codare}));
}

// Every Inventario row in the order written, as
// "anno mese articolo [ean] imballo prezzo quantita colli [descrizione] iva [unitam] totrig ns".
inline QStringList righe() {
    QStringList out;
    QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, "
                                                            "descrizione, iva, unitam, totrig, ns FROM Inventario ORDER BY rowid"));
    while (q.next()) {
        QStringList campi;
        for (int c = 0; c < 13; ++c) {
            const QVariant v = q.value(c);
            const bool testo = c == 3 || c == 8 || c == 10;
            campi << (testo ? QLatin1Char('[') + v.toString() + QLatin1Char(']') : v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble()));
        }
        out << campi.join(QLatin1Char(' '));
    }
    return out;
}

inline int conta() {
    QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT COUNT(*) FROM Inventario"));
    return q.next() ? q.value(0).toInt() : -1;
}

inline QString nonTrovato() { return QStringLiteral("AAA Articolo non Trovato !!!! "); }

// The outlet data record: code (3), name (35), second line (35), then the unread fields.
inline QByteArray datiazi(const QString& codice, const QString& nome, const QString& nome2) {
    return (codice.leftJustified(3, QLatin1Char(' '), true) + nome.leftJustified(35, QLatin1Char(' '), true) +
            nome2.leftJustified(35, QLatin1Char(' '), true) + QString(41, QLatin1Char('x')))
        .toLatin1();
}

// The root with dati.db, datinv.db and the outlet data file; the printer records.
struct Ambiente {
    TestRoot t;
    explicit Ambiente(bool conDatiazi = true) {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        auto& m = M();
        m.file_datiazi = QStringLiteral("c:\\sorvel\\datiazi.txt");
        m.file_eacq = QStringLiteral("c:\\sorvel\\eacq.dat");
        m.bat_tcom = QStringLiteral("C:\\Telxon\\dati\\tcom.bat");
        m.exe_rsfter = QStringLiteral("C:\\programmi\\RSFTer~1\\RSFTer~1.exe");
        m.bat_aggo = QStringLiteral("C:\\sorvel\\aggo.bat");
        QString errore;
        EXPECT_TRUE(db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errore).isOpen()) << errore.toStdString();
        if (conDatiazi)
            t.writeFile(m.file_datiazi, datiazi(QStringLiteral("809"), QStringLiteral("BOTTEGA ROSSI"), QStringLiteral("VIA ROMA 1")));
        printer::current().reset();
        printer::current().setMode(printer::Printer::Mode::Recording);
        printer::current().clearRecorded();
    }
    ~Ambiente() { printer::current().reset(); }
};

// The table articoli with its fields in the other program's order.
inline mdb::Table articoli() {
    mdb::Table t;
    t.name = QStringLiteral("articoli");
    t.columns = {QStringLiteral("IDArticolo"), QStringLiteral("Descrizione"), QStringLiteral("costo"), QStringLiteral("scontoa"),
                 QStringLiteral("sconto1"),    QStringLiteral("sconto2"),     QStringLiteral("sconto3"), QStringLiteral("sconto4"),
                 QStringLiteral("iva"),        QStringLiteral("Unità_misura")};
    return t;
}

inline void riga(mdb::Table& t, const QString& id, const QString& descrizione, double costo, const QVariantList& sconti, int iva,
                 const QString& unita) {
    QVariantList r{id, descrizione, costo};
    for (int i = 0; i < 5; ++i)
        r << (i < sconti.size() ? sconti.at(i) : QVariant());
    r << qlonglong(iva) << unita;
    t.rows.push_back(r);
}

}  // namespace inv
