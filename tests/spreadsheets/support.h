#pragma once
// What the spreadsheet import tests share: workbooks made with the workbook layer, articles, EAN codes
// and orders in the test's database, and the rows of the article tables as text.
#include "app/modulo1.h"
#include "spreadsheets/listinofornitore.h"
#include "platform/database.h"
#include "platform/workbook.h"
#include "support/testenv.h"
#include "terminals/terminals_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>

namespace ft {

using tt::conta;
using tt::db;
using tt::ean;
using tt::testa;

// A child of a window by its control name (a failure when it has none).
template <class T>
T* figlio(QWidget* w, const QString& nome) {
    T* c = w->findChild<T*>(nome);
    EXPECT_NE(c, nullptr) << nome.toStdString();
    return c;
}

// A workbook whose one sheet holds the rows given (row 1 first; an invalid value leaves the cell empty),
// saved as .xlsx at the logical path.
inline void cartella(const TestRoot& t, const QString& logical, const QString& foglio, const QList<QVariantList>& righe) {
    auto book = workbook::Workbook::create(foglio);
    workbook::Sheet* s = book->sheet(0);
    for (int r = 0; r < righe.size(); ++r)
        for (int c = 0; c < righe.at(r).size(); ++c) {
            if (righe.at(r).at(c).isValid()) {
                ASSERT_TRUE(s->setValue(r + 1, c + 1, righe.at(r).at(c)));
            }
        }
    QDir().mkpath(QFileInfo(t.real(logical)).absolutePath());
    ASSERT_EQ(book->saveAs(t.real(logical), workbook::Workbook::Format::Xlsx), QString());
}

// A fixture of tests/fixtures copied to a logical path.
inline void copia(const TestRoot& t, const QString& fixture, const QString& logical) {
    ASSERT_TRUE(fixtureExists(fixture));
    QDir().mkpath(QFileInfo(t.real(logical)).absolutePath());
    QFile::remove(t.real(logical));
    ASSERT_TRUE(QFile::copy(fixturePath(fixture), t.real(logical)));
}

inline void articolo(qint64 codart, const QString& desart, double imbart, double przart, int ivart = 22,
                     const QString& ea1art = QString(), const QString& desgru = QStringLiteral("DROGHERIA")) {
    ASSERT_TRUE(database::exec(db(),
                               QStringLiteral("INSERT INTO articolo (codart, desart, imbart, przart, ivart, ea1art, desgru, umart, tipges) "
                                              "VALUES (?,?,?,?,?,?,?, 'PZ', 'M')"),
                               {codart, desart, imbart, przart, ivart, ea1art, desgru}));
}

// The supplier import's settings for the supplier workbook of dati.h: EAN A .. group H, prices with two
// decimals.
inline fogli::ImpostazioniListino impostazioniFornitore(const QString& file) {
    fogli::ImpostazioniListino imp;
    imp.file = file;
    for (int f = 0; f < fogli::kCampiLetti; ++f)
        imp.colonne[size_t(f)] = f;
    imp.decimali = 2;
    return imp;
}

// The rows of a query, each its values joined by "|" (Null as "-").
inline QStringList righe(const QString& sql, const QVariantList& params = {}) {
    QStringList out;
    QSqlQuery q = database::select(db(), sql, params);
    while (q.next()) {
        QStringList v;
        for (int i = 0; i < q.record().count(); ++i)
            v << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
        out << v.join(QLatin1Char('|'));
    }
    return out;
}

// The lines of an order as "bns|articoli|eanrig|unitam|imballo|quantita|colli|prezzo|totrig".
inline QStringList linee(int anno, int numero) {
    return righe(QStringLiteral("SELECT bns, articoli, eanrig, unitam, imballo, quantita, colli, prezzo, totrig FROM movimenti "
                                "WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                 {anno, numero});
}

}  // namespace ft
