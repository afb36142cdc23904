#pragma once
// Small helpers the terminal import tests share: articles, EAN codes, orders and the windows around.
#include "app/modulo1.h"
#include "common/ean.h"
#include "platform/database.h"
#include "platform/codec.h"
#include "platform/forms/forms.h"
#include "platform/mdbsource.h"
#include "platform/printer.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace tt {

inline QSqlDatabase db() { return database::open(M().percorso_dati); }

inline void articolo(qint64 codart, const QString& desart, double imbart, double przart, int ivart,
                     const QString& tipart = QStringLiteral("1"), const QString& umart = QStringLiteral("PZ")) {
    ASSERT_TRUE(database::exec(db(),
                               QStringLiteral("INSERT INTO articolo (codart, desart, imbart, przart, ivart, tipart, umart, tipges) "
                                              "VALUES (?,?,?,?,?,?,?, 'M')"),
                               {codart, desart, imbart, przart, ivart, tipart, umart}));
}

inline void ean(const QString& eanare, qint64 codare) {
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?,?)"), {eanare, codare}));
}

inline void testa(int anno, int numero, const QString& stato = QStringLiteral("I")) {
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO testa (Anno, Numero, fl3ts) VALUES (?,?,?)"), {anno, numero, stato}));
}

inline int conta(const QString& sql, const QVariantList& params = {}) {
    QSqlQuery q = database::select(db(), sql, params);
    return q.next() ? q.value(0).toInt() : -1;
}

// The lines of an order, in line order, as "bns articoli quantita colli totrig eanrig".
inline QStringList righe(int anno, int numero) {
    QStringList out;
    QSqlQuery q = database::select(
        db(), QStringLiteral("SELECT bns, articoli, quantita, colli, totrig, eanrig FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
        {anno, numero});
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 [%6]")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toLongLong())
                   .arg(q.value(2).toDouble())
                   .arg(q.value(3).toDouble())
                   .arg(q.value(4).toDouble())
                   .arg(q.value(5).toString());
    return out;
}

// A line of a terminal file: each text at its 1-based column, blanks between.
inline QByteArray riga(std::initializer_list<std::pair<int, const char*>> pezzi) {
    QByteArray r;
    for (const auto& [colonna, testo] : pezzi) {
        const QByteArray t(testo);
        if (r.size() < colonna - 1 + t.size())
            r.resize(colonna - 1 + t.size(), ' ');
        r.replace(colonna - 1, t.size(), t);
    }
    return r + "\r\n";
}

// The glyphs the encoder makes of 12 (EAN-13) or 7 (EAN-8) digits.
inline QString barre13(const QString& dodici) {
    QString c = dodici;
    return ean13(c);
}
inline QString barre8(const QString& sette) {
    QString c = sette;
    return ean8(c);
}

// The barcodes a print drew, in order.
inline QStringList barcodes(const printer::Document& d) {
    QStringList out;
    for (const printer::Op& op : d.ops)
        if (op.kind == printer::Op::Text && op.barcode)
            out << op.text;
    return out;
}

// A stand-in order editor, when the orders' own is not part of this build.
class EditorFinto : public forms::Form {
public:
    using forms::Form::Form;
};

inline void editore() {
    if (!forms::isRegistered(QStringLiteral("ord02")))
        forms::registerForm(QStringLiteral("ord02"), [] { return new EditorFinto; });
}

// The lines of the not-found log the last import wrote.
inline QStringList registro(const TestRoot& t) {
    return codec::readLines(t.real(QStringLiteral("c:\\sorvel\\nontrovati.txt"))).value_or(QStringList{QStringLiteral("(nessun file)")});
}

// The other program's database at a logical path: these tables in place of the file (none: no file).
inline void altroProgramma(const QString& percorso, const QList<mdb::Table>& tabelle) {
    auto fonte = std::make_shared<mdb::Tables>();
    for (const mdb::Table& t : tabelle)
        fonte->add(t);
    mdb::setOpener([percorso, fonte](const QString& logico, QString* errore) -> std::shared_ptr<const mdb::Source> {
        if (logico.compare(percorso, Qt::CaseInsensitive) == 0)
            return fonte;
        if (errore)
            *errore = QStringLiteral("Il file %1 non esiste").arg(logico);
        return nullptr;
    });
}

// The root, the data folder, the outlet and a recording printer.
struct Ambiente {
    TestRoot t;
    Ambiente() {
        t.makeDataFolder();
        auto& m = M();
        m.cod_cliente = 1;
        m.desc_cliente = QStringLiteral("BOTTEGA ROSSI");
        m.cod_listino = QStringLiteral("01");
        editore();
        printer::current().reset();
        printer::current().setMode(printer::Printer::Mode::Recording);
        printer::current().clearRecorded();
    }
    ~Ambiente() {
        printer::current().reset();
        mdb::setOpener({});
    }
    int anno() const { return QDate::currentDate().year(); }
};

}  // namespace tt
