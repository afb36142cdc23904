#include "inventory/stampa.h"

#include "db/schema.h"
#include "platform/database.h"

#include <QList>

#include <algorithm>

namespace inventario {

namespace {

const QString kFont = QStringLiteral("courier new");
const QString kQuantita = QStringLiteral("###,###,###");
const QString kPrezzo = QStringLiteral("###,##0.000");
const QString kImporto = QStringLiteral("#,###,##0.00");

QString spazi(int n) { return QString(n, QLatin1Char(' ')); }

// A row line is made in one buffer, its columns added in turn: a print of fifty thousand rows makes no
// copy of a column.
class Colonne {
public:
    Colonne() { riga_.reserve(128); }
    Colonne& spazi(int n) {
        riga_.resize(riga_.size() + n, QLatin1Char(' '));
        return *this;
    }
    // Cut to the width, blank-filled after the text.
    Colonne& sinistra(QStringView s, int w) {
        riga_ += s.left(w);
        return spazi(int(w - std::min<qsizetype>(s.size(), w)));
    }
    // Cut to the width, blank-filled before the text.
    Colonne& destra(QStringView s, int w) {
        spazi(int(w - std::min<qsizetype>(s.size(), w)));
        riga_ += s.left(w);
        return *this;
    }
    // Blank-filled before; figures are never cut.
    Colonne& cifra(QStringView s, int w) {
        spazi(int(std::max<qsizetype>(w - s.size(), 0)));
        riga_ += s;
        return *this;
    }
    QString fatta() { return std::move(riga_); }

private:
    QString riga_;
};

}  // namespace

// Prices and amounts are the euro the counts store. Dividing them by 1000, as the print did when the
// stored values were lire, would show a price of 1,50 as 0,002 and every total a thousand times too small.
QString rigaStampa(const QVariant& articolo, const QString& descrizione, const QString& ean, const QVariant& imballo,
                   const QString& unitam, double quantita, double pezzi, Currency prezzo, Currency importo, const QVariant& iva) {
    return Colonne()
        .destra(conv::str(articolo), 5)
        .spazi(1)
        .destra(descrizione, 30)
        .spazi(7)
        .sinistra(ean, 13)
        .spazi(2)
        .destra(conv::str(imballo), 3)
        .spazi(3)
        .destra(unitam, 3)
        .spazi(1)
        .cifra(conv::format(quantita, kQuantita), 9)
        .spazi(1)
        .cifra(conv::format(pezzi, kQuantita), 9)
        .spazi(2)
        .cifra(conv::format(prezzo.toDouble(), kPrezzo), 9)
        .spazi(3)
        .cifra(conv::format(importo.toDouble(), kImporto), 11)
        .spazi(3)
        .destra(conv::str(iva), 3)
        .fatta();
}

QString intestazioneColonne() {
    return QStringLiteral("Codice           Descrizione               Codice Ean      Imb.  U.M.   Colli     Pezzi      Prezzo      "
                          "Importo    Iva  ");
}

QString intestazionePagina(int mese, int anno, int pagina) {
    return QStringLiteral("                Inventario     mese  %1  Anno  %2                  Pag. %3").arg(mese).arg(anno).arg(pagina);
}

void Totali::aggiungo(double quantita, Currency importo, int aliquota) {
    colli += quantita;
    imponibile += importo;
    // The rate and each row's VAT are kept to the ten-thousandth before they are added up.
    const Currency tasso = Currency::fromDouble(aliquota / 100.0);
    iva += Currency::fromDouble(importo.toDouble() * tasso.toDouble());
}

Currency Totali::generale() const {
    // To the cent, halves to the even cent.
    const int64_t centesimi = conv::roundHalfEven(double((imponibile + iva).raw()) / 100.0);
    return Currency::fromRaw(centesimi * 100);
}

EsitoStampa stampoInventario(printer::Printer& p, int anno, int mese, const RecDatiazi& azienda, const progress::Callback& progresso) {
    EsitoStampa esito;
    const auto& m = M();
    QString errore;
    QSqlDatabase db = db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errore);
    if (!db.isOpen()) {
        esito.errore = errore;
        return esito;
    }
    // Rows of one description keep the order they were counted in. They are all read before anything is
    // printed, so a read that fails gives no half a print.
    database::Statement q(db, QStringLiteral("SELECT articolo, quantita, ean, descrizione, unitam, imballo, prezzo, iva, totrig, "
                                             "Colli FROM Inventario WHERE anno = ? AND mese = ? ORDER BY descrizione, rowid"));
    if (!q.exec({anno, mese})) {
        esito.errore = q.lastError();
        return esito;
    }
    struct Riga {
        QVariant articolo, imballo, iva;
        QString ean, descrizione, unitam;
        double quantita, pezzi;
        Currency prezzo, importo;
    };
    QList<Riga> righe;
    while (q.next())
        righe.append(Riga{q.value(0), q.value(5), q.value(7), q.text(2), q.text(3), q.text(4), q.real(1), q.real(9),
                          Currency::fromVariant(q.value(6)), Currency::fromVariant(q.value(8))});
    if (!q.lastError().isEmpty()) {
        esito.errore = q.lastError();
        return esito;
    }

    p.setDocumentName(QStringLiteral("inventario"));
    p.setFontName(kFont);
    p.setFontBold(true);
    p.setFontItalic(true);
    p.setFontSize(16);
    p.print(spazi(18) + QStringLiteral("***   STAMPA INVENTARIO   ***"));
    p.setFontSize(12);
    p.print(QStringLiteral("Cliente:") + azienda.codice.str() + QLatin1Char(' ') + azienda.nome.str() + QLatin1Char(' ') +
            azienda.nome2.str());
    p.print(spazi(7));
    Totali totali;
    int contatore = 0;
    p.print(intestazionePagina(mese, anno, p.page()));
    p.setFontItalic(false);
    p.setFontSize(8);
    printer::rule(p);
    p.print();
    p.print(intestazioneColonne());
    printer::rule(p);
    p.setFontBold(false);
    p.print();

    for (const Riga& r : std::as_const(righe)) {
        ++esito.righe;
        ++contatore;
        totali.aggiungo(r.quantita, r.importo, int(conv::roundHalfEven(r.iva.toDouble())));
        p.setFontName(kFont);
        p.setFontSize(8);
        p.print(rigaStampa(r.articolo, r.descrizione, r.ean, r.imballo, r.unitam, r.quantita, r.pezzi, r.prezzo, r.importo, r.iva));
        if (contatore == kRighePagina) {
            p.print();
            printer::rule(p);
            p.newPage();
            p.print(intestazionePagina(mese, anno, p.page()));
            p.print(intestazioneColonne());
            printer::rule(p);
            p.print();
            contatore = 0;
        }
    }

    printer::rule(p);
    p.print();
    p.setFontSize(10);
    p.setFontBold(true);
    p.print(spazi(3) + QStringLiteral("Totale Colli = ") + conv::format(totali.colli, kQuantita).leftJustified(11, QLatin1Char(' ')));
    p.print(spazi(3) + QStringLiteral("Totale Imponibile = ") + conv::format(totali.imponibile.toDouble(), kImporto) + spazi(3) +
            QStringLiteral("Totale Iva = ") + conv::format(totali.iva.toDouble(), kImporto) + spazi(3) +
            QStringLiteral("Totale generale = ") + conv::str(totali.generale().toDouble()));
    p.setProgress(progresso);
    esito.fine = p.endDoc();
    return esito;
}

}  // namespace inventario
