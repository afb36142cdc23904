/*
 * Test helpers that fill the test database with one outlet, order headers and order lines, read
 * back an order's state and its lines' sent marks, and find a form's named child widgets. outlet()
 * also sets the program-wide values in M() to match the outlet row it inserts. Every helper
 * reaches the data through db(), so it uses whatever folder M().percorso_dati names at the time of
 * the call.
 */
#pragma once
// Shared set-up of the transmission tests: an outlet, open and sent orders, and the forms' controls.
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/settings.h"
#include "support/testenv.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QWidget>
#include <gtest/gtest.h>

namespace tx {

inline QSqlDatabase db() { return database::open(M().percorso_dati); }

// ASSERT_TRUE inside a void helper returns only from run(), so the calling test goes on after a
// failed statement; the failure message shows the database error and the SQL.
inline void run(const QString& sql, const QVariantList& params = {}) {
    QString err;
    ASSERT_TRUE(database::exec(db(), sql, params, &err)) << err.toStdString() << " " << sql.toStdString();
}

// The outlet row and the program-wide values Main's load would set.
inline void outlet(const QString& server = QStringLiteral("127.0.0.1"), const QString& extra1 = {},
                   const QString& extra2 = {}) {
    // The three bound values fill server, telefono1 and telefono2. The customer code 1 and the
    // billing code '1234' match the values set into M() below.
    run(QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat, distri, indirizzo, cap, citta, provincia, "
                       "server, postam, passm, postad, telefono1, telefono2, cash, cedi) VALUES (1, 'Bottega Rossi', "
                       "'1234', 'AG7', 'Via Roma 1', '20100', 'Milano', 'MI', ?, 'negozio@esempio.it', NULL, "
                       "'ordini@cedi.it', ?, ?, 0, 1)"),
        {server, extra1, extra2});
    auto& m = M();
    m.codice_fat = 1234;
    m.desc_cliente = QStringLiteral("Bottega Rossi");
    m.distributore = QStringLiteral("AG7");
    m.cod_cliente = 1;
}

// stato goes into fl3ts, which state() reads back. An empty tipo is stored as NULL rather than as
// an empty string.
inline void order(int anno, int numero, const QString& stato, const QString& tipo = {}) {
    run(QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, fl3ts, fl1ts, ordine_tipo, data1, "
                       "data2) VALUES (?, ?, '2026-12-10', 1, 'Bottega Rossi', ?, '1', ?, NULL, NULL)"),
        {anno, numero, stato, tipo.isEmpty() ? QVariant() : QVariant(tipo)});
}

inline void line(int anno, int numero, int bns, qlonglong articolo, const QString& descr, const QString& ean,
                 double prezzo, int iva, double imballo, double quantita, const QString& um = QStringLiteral("CT"),
                 const QVariant& note = {}) {
    // colli and totrig are computed from the arguments: price 5.5, pack 6 and quantity 5 give
    // colli 30 and totrig 165. Each line starts with bflag3 = 0.
    run(QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, "
                       "imballo, quantita, colli, prezzo, iva, totrig, note, bflag1, bflag3) VALUES (?, ?, ?, "
                       "'2026-12-10', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0)"),
        {anno, numero, bns, articolo, ean, descr, um, imballo, quantita, quantita * imballo, prezzo, iva,
         prezzo * quantita * imballo, note});
}

inline QString state(int anno, int numero) {
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? AND Numero = ?"),
                                   {anno, numero});
    // An order that does not exist yields an empty string.
    return q.next() ? q.value(0).toString() : QString();
}

// The bflag3 of every line of an order, in line order.
inline QList<int> sentMarks(int anno, int numero) {
    QList<int> out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bflag3 FROM movimenti WHERE bannoc = ? AND bnumer = ? "
                                                        "ORDER BY bns"),
                                   {anno, numero});
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

// EXPECT_NE does not stop the test, so a missing widget marks the test as failed and the caller
// still receives nullptr.
template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
inline QLineEdit* box(QWidget* w, const char* name) { return child<QLineEdit>(w, name); }
inline QPushButton* button(QWidget* w, const char* name) { return child<QPushButton>(w, name); }

// The log's lines without their time stamps ("10:05:07: text" -> "text").
inline QStringList logLines(QWidget* w) {
    QStringList out;
    const QString text = child<QPlainTextEdit>(w, "txtStatus")->toPlainText();
    // Without this check, splitting an empty log would return one empty line instead of none.
    if (text.isEmpty())
        return out;
    for (const QString& l : text.split(QLatin1Char('\n')))
        out.append(l.mid(10));
    return out;
}

}  // namespace tx
