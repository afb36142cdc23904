/*
 * Prints, on a printer the caller supplies, the records of a terminal import that found no
 * article, and words the notice for records left unprinted. stampati ties the profile's quando to
 * the outlet's stampa_non_trov. Sempre always prints, while SuRichiesta prints only when the
 * outlet value is 1. avvisoScartati speaks only when that test fails. Each printed record goes
 * either through the profile's testo callback or through the fixed text line followed by a barcode
 * or its key.
 */
#include "terminals/stampa.h"

#include "common/ean.h"
#include "platform/convert.h"
#include "platform/printer.h"

namespace terminali {

namespace {

const QString kTesto = QStringLiteral("courier new");
const QString kBarre = QStringLiteral("Code EAN13");

// The digits given to the encoder: the first n characters of the source, filled with zeros to n.
QString cifre(const QString& sorgente, int n) { return sorgente.left(n).leftJustified(n, QLatin1Char('0')); }

// Leaves the barcode font selected; stampoNonTrovati sets the text font again after each record.
void barcode(printer::Printer& s, const QString& glifi) {
    s.setFontName(kBarre);
    s.setFontSize(24);
    s.print(glifi);
}

}  // namespace

// The job is ended unless the profile closes only on request and the outlet value is not 1.
bool chiudoStampa(const NonTrovati& scelte, int stampaNonTrov) { return !scelte.chiudoSuRichiesta || stampaNonTrov == 1; }

namespace {

bool stampati(const NonTrovati& scelte, int stampaNonTrov) {
    return scelte.quando == QuandoStampa::Sempre || (scelte.quando == QuandoStampa::SuRichiesta && stampaNonTrov == 1);
}

}  // namespace

QString avvisoScartati(const NonTrovati& scelte, const QList<NonTrovato>& nonTrovati, int stampaNonTrov) {
    // No notice when counting is off, when nothing was left out, or when the records went to the
    // printer.
    if (!scelte.contaScartati || nonTrovati.isEmpty() || stampati(scelte, stampaNonTrov))
        return {};
    return QStringLiteral("Attenzione !!! Nr. %1 righe del file hanno un articolo non trovato: non sono state inserite "
                          "nell'ordine e, come chiede l'impostazione del punto vendita, non sono state stampate.")
        .arg(nonTrovati.size());
}

int stampoNonTrovati(printer::Printer& s, const NonTrovati& scelte, const QList<NonTrovato>& nonTrovati, int stampaNonTrov) {
    // Returns 0 without touching the printer when the rules say not to print.
    if (!stampati(scelte, stampaNonTrov))
        return 0;
    int stampati = 0;
    for (const NonTrovato& n : nonTrovati) {
        // A testo callback replaces the whole default layout; an empty line skips the record and
        // is not counted.
        if (scelte.testo) {
            const QString riga = scelte.testo(n);
            if (riga.isEmpty())
                continue;
            s.setFontName(kTesto);
            s.setFontSize(12);
            s.print(riga);
            ++stampati;
            continue;
        }
        // A code that no rule could place is worth a line only when something was ordered.
        if (scelte.soloConQuantita && !n.codiceArticolo && n.quantita == 0)
            continue;
        s.setFontName(kTesto);
        s.setFontSize(12);
        // The quantity is written as six zero-padded digits (7 prints "000007"), then the record's
        // text.
        s.write(QStringLiteral("Articolo non Trovato !!!!!!!  ->>") + QStringLiteral("  ")
                + conv::format(double(conv::roundHalfEven(n.quantita)), QStringLiteral("000000")) + n.testo);
        // For TestoSenzaRegola, a record with no article code is printed as plain key text only
        // when the outlet value is not 1. Otherwise a source with five leading zeros can become
        // EAN-8: "000001234567" gives mid(5) "1234567". Anything else becomes EAN-13 from its
        // first 12 characters: "8001234567890" gives "800123456789".
        if (scelte.barre == Barre::TestoSenzaRegola && !n.codiceArticolo && stampaNonTrov != 1) {
            s.print(QStringLiteral("  ") + n.chiave);
        } else if ((scelte.barre == Barre::Ean8SeCinqueZeri || (scelte.barre == Barre::Ean8SeNonInCodean && !n.codiceArticolo))
                   && n.sorgente.startsWith(QLatin1String("00000"))) {
            QString codice = cifre(n.sorgente.mid(5), 7);
            barcode(s, ean8(codice));
        } else {
            QString codice = cifre(n.sorgente, 12);
            barcode(s, ean13(codice));
        }
        s.setFontName(kTesto);
        s.setFontSize(12);
        ++stampati;
    }
    return stampati;
}

}  // namespace terminali
