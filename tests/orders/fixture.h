/*
 * Every helper reaches the database through db(), which opens the path held in M().percorso_dati
 * on each call, so reads and writes follow whatever folder that global names. The writers build
 * INSERTs from defaults, so a test names only the fields it checks. DataFolder sets the outlet
 * into M() on construction, and openEditor adds the order's year, number and date there before
 * showing ord02, so the window reads the order the test chose.
 */
#pragma once
// Small helpers the order tests share: headers, lines and articles written straight into the
// database, and reads of what the windows left there.
#include "app/modulo1.h"
#include "orders/forms/ord02.h"
#include "platform/database.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

namespace ordtest {

inline QSqlDatabase db() { return database::open(M().percorso_dati); }

inline void exec(const QString& sql, const QVariantList& params = {}) {
    QString err;
    // ASSERT_TRUE only returns from exec itself; the caller keeps running after a failed
    // statement, with the failure recorded.
    ASSERT_TRUE(database::exec(db(), sql, params, &err)) << err.toStdString() << " " << sql.toStdString();
}

inline QVariant value(const QString& sql, const QVariantList& params = {}) {
    QSqlQuery q = database::select(db(), sql, params);
    // With no row, an invalid QVariant comes back, which is how a test checks that a line is gone.
    return q.next() ? q.value(0) : QVariant();
}

inline void header(int anno, int numero, const QString& state = QStringLiteral("I"), const QString& date = {},
                   const QString& cliente = QStringLiteral("Bottega")) {
    // The fixed cliente 1 and codlis '01' match what outlet() puts into M(); fl3ts takes `state`,
    // and an empty `date` means today in ISO form.
    exec(QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, codlis, fl3ts, fl1ts) "
                        "VALUES (?, ?, ?, 1, ?, 0, '01', ?, '1')"),
         {anno, numero, date.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : date, cliente, state});
}

// bns has no default, so each Line must name it; totrig's 3 is the default quantita 2 times prezzo
// 1.5, and it stays 3 unless set alongside them.
struct Line {
    int bns;
    int articoli = 100;
    QString ean = QStringLiteral("8000000000001");
    QString descr = QStringLiteral("ARTICOLO");
    QString um = QStringLiteral("PZ");
    double imballo = 6;
    double quantita = 2;
    double colli = 12;
    double prezzo = 1.5;
    int iva = 22;
    double totrig = 3;
};

inline void line(int anno, int numero, const Line& l) {
    exec(QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, descrizione, unitam, imballo, "
                        "quantita, colli, prezzo, iva, totrig, bflag3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
         {anno, numero, l.bns, l.articoli, l.ean, l.descr, l.um, l.imballo, l.quantita, l.colli, l.prezzo, l.iva, l.totrig});
}

inline void article(int codart, const QString& desart, const QString& ean, const QString& gruppo, const QString& sotto,
                    double imb = 6, double prezzo = 2.5, double przoff = 0, const QString& tipges = QStringLiteral("M"),
                    const QString& fornitore = QStringLiteral("FORNITORE")) {
    // The article is also written to codean with its EAN, so a lookup by that EAN finds codart.
    exec(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art, desgru, dessot, umart, imbart, przart, ivart, desfor, "
                        "tipges, przoff, stato) VALUES (?, ?, ?, ?, ?, 'CT', ?, ?, 22, ?, ?, ?, '1')"),
         {codart, desart, ean, gruppo, sotto, imb, prezzo, fornitore, tipges, przoff});
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '1')"), {ean, codart});
}

template <class W>
QLineEdit* box(W* w, const char* name) {
    // `template` is needed because W is a dependent type; EXPECT_NE does not stop the test, so a
    // missing box returns null to the caller.
    auto* b = w->template findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

template <class W>
void click(W* w, const char* name) {
    auto* b = w->template findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    // A disabled button would ignore click(), so the test stops here instead.
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
    // Lets the work posted by the click's slots run before the test checks its effects.
    QApplication::processEvents();
}

inline QTableView* grid(QWidget* w) { return w->findChild<QTableView*>(QStringLiteral("flex1")); }

// Clicks (or double-clicks) the cell the user sees at row r, column c (both from 1, past the fixed column).
inline void clickCell(QWidget* w, int r, int c, bool twice = false) {
    QTableView* g = grid(w);
    ASSERT_NE(g, nullptr);
    // The model counts rows and columns from 0, so both are shifted by one.
    const QModelIndex i = g->model()->index(r - 1, c - 1);
    ASSERT_TRUE(i.isValid()) << r << "," << c;
    // Scrolling first puts the cell in the viewport, so visualRect gives a point that the click
    // can hit.
    g->scrollTo(i);
    const QPoint at = g->visualRect(i).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// The editor's "Stampa" to a PDF file, read back as text (pdftotext, its layout kept); empty when no file
// was written.
inline QString printedText(QWidget* editor) {
    auto* b = editor->findChild<QPushButton*>(QStringLiteral("Command4"));
    if (!b)
        return {};
    b->click();
    QApplication::processEvents();
    const QString pdf = printer::current().lastPdfPath();
    return pdf.isEmpty() ? QString() : pdfText(pdf);
}

// Only DeferredDelete events are sent, so windows passed to deleteLater are destroyed now, with
// nothing else run.
inline void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline void outlet() {
    auto& m = M();
    m.cod_cliente = 1;
    m.desc_cliente = QStringLiteral("Bottega");
    m.desc_sede = QString();
    m.cod_listino = QStringLiteral("01");
    m.codice_fat = 52;
    m.tipo_gestione = QStringLiteral("M");
}

inline int thisYear() { return QDate::currentDate().year(); }

// A test's data folder, with the outlet set: what the order tests start from.
struct DataFolder {
    DataFolder() {
        t.makeDataFolder();
        outlet();
    }
    TestRoot t;
};

// The order editor opened afresh on order `numero` of this year, dated today.
inline ord02* openEditor(int numero) {
    M().anno_ord = thisYear();
    M().numero_ord = numero;
    M().data_ord = QDateTime(QDate::currentDate(), QTime(0, 0));
    // The unloaded editor is deleted by settle() before show builds the new one.
    forms::unload(QStringLiteral("ord02"));
    settle();
    return forms::show<ord02>();
}

}  // namespace ordtest
