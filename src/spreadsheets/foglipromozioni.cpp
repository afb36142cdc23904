#include "spreadsheets/foglipromozioni.h"

#include "app/modulo1.h"
#include "common/ean.h"
#include "import/sheets.h"
#include "platform/convert.h"
#include "platform/settings.h"
#include "spreadsheets/celle.h"

#include <cmath>

namespace fogli {

QString cartellaPromozioni() { return QStringLiteral("C:\\vosk\\promozioni\\"); }
QString schemaPromozioni() { return cartellaPromozioni() + QStringLiteral("*.xls"); }
QString foglioPromozioni() { return QStringLiteral("promozione"); }

QString titoloRegionale() { return settings::value(QStringLiteral("promozioni/titolo")).toString(); }

Sezione sezioneDi(const QString& testo, const QString& regionale) {
    struct Parola {
        QString testo;
        Sezione sezione;
    };
    const Parola parole[] = {
        {regionale, Sezione::Regionale},
        {QStringLiteral("Taglio"), Sezione::Taglio},
        {QStringLiteral("taglio"), Sezione::Taglio},
        {QStringLiteral("Volantino"), Sezione::Volantino},
        {QStringLiteral("volantino"), Sezione::Volantino},
        {QStringLiteral("Rifatturazione"), Sezione::Rifatturazione},
    };
    for (qsizetype k = 0; k < testo.size(); ++k)
        for (const Parola& p : parole)
            if (!p.testo.isEmpty() && QStringView(testo).mid(k).startsWith(p.testo))
                return p.sezione;
    return Sezione::Articolo;
}

namespace {

const QString kTitoli = QStringLiteral("VOSK regular");
const QString kCelle = QStringLiteral("vosk_light");
const QString kBarre = QStringLiteral("code ean13");
const QColor kLinee = printer::rgbValue(1);

struct Titolo {
    const char* testo;
    int larghezza;
};
// The ten titles over the article cells, and the fourteen of the re-invoicing sections.
const Titolo kTitoli3[] = {{"Codpro", 50},     {"Descrizione", 150}, {"Pez", 20},       {"Iva", 15},  {"Gramm", 40},
                           {"Cessione N", 40}, {"Cessione P", 40},   {"Sconto %", 40},  {"EAN", 80},  {"Codice VOSK", 40}};
const Titolo kTitoli2[] = {{"Codpro", 50},       {"Descrizione", 150}, {"Pez", 20},         {"Iva", 15},
                           {"Gramm", 40},        {"Cessione N", 40},   {"Cessione P", 40},  {"P.V.Cons.", 40},
                           {"Promo Ven.", 45},   {"Vendita Off.", 40}, {"Sconto %", 40},    {"M.P.V.", 30},
                           {"EAN", 80},          {"Codice VOSK", 40}};

// The page is 520 units across and 680 down; a row that would start below this goes to a new page.
constexpr int kFondoPagina = 659;

class Stampa {
public:
    explicit Stampa(printer::Printer& p) : p_(p), m_(M()) {}

    int y() const { return int(conv::roundHalfEven(p_.currentY())); }

    // A row of column titles. At the top of a page after a break; under a section heading where it
    // stands.
    template <size_t N>
    void titoli(const Titolo (&t)[N], bool inCima) {
        m_.num_pagina = m_.num_pagina.toInt() + 1;
        if (inCima) {
            m_.stampa_y = 5;
            m_.stampa_x = 5;
        }
        p_.setFontName(kTitoli);
        p_.setFontBold(false);
        p_.setFontSize(8);
        m_.stampa_x_succ = m_.stampa_x + t[0].larghezza;
        m_.stampa_fondo = m_.stampa_y + 10;
        // The last two of the ten titles and the last three of the fourteen end their line.
        const size_t finoA = N == std::size(kTitoli3) ? N - 2 : N - 3;
        for (size_t i = 0; i < N; ++i) {
            p_.box(m_.stampa_x, m_.stampa_y, m_.stampa_x_succ, m_.stampa_fondo, kLinee);
            const QString testo = QString::fromLatin1(t[i].testo);
            p_.setCurrentX(m_.stampa_x + (testo == QLatin1String("Vendita Off.") ? 1 : 2));
            p_.setCurrentY(m_.stampa_y + 1);
            if (i >= finoA)
                p_.print(testo);
            else
                p_.write(testo);
            m_.stampa_x = m_.stampa_x_succ;
            if (i + 1 < N)
                m_.stampa_x_succ = m_.stampa_x + t[i + 1].larghezza;
        }
    }

    // The heading box of a section, with its text.
    void intestazione(const QString& titolo, bool regionale) {
        p_.setDrawWidth(4);
        m_.stampa_x = 5;
        m_.stampa_y = y() ? y() : 5;
        p_.setFontName(kTitoli);
        p_.setFontSize(8);
        p_.setFontBold(true);
        p_.box(5, m_.stampa_y, 675, m_.stampa_y + 15);
        p_.setCurrentX(m_.stampa_x + (regionale ? 250 : 150));
        p_.setCurrentY(m_.stampa_y + 3);
        p_.write(titolo);
        m_.stampa_y += 15;
        p_.setCurrentY(m_.stampa_y);
        p_.setFontBold(false);
    }

    // The ten cells of an article row.
    void articolo(const QStringList& celle) {
        m_.stampa_y = y();
        if (m_.stampa_y > kFondoPagina) {
            p_.newPage();
            titoli(kTitoli3, true);
            m_.stampa_y = 20;
        }
        m_.stampa_x = 5;
        p_.setFontName(kCelle);
        p_.setFontSize(10);
        m_.stampa_x_succ = m_.stampa_x + kTitoli3[0].larghezza;
        m_.stampa_fondo = m_.stampa_y + 20;
        static const int kScarto[] = {2, 2, 2, 2, 3, 3, 3, 3, 2, 4};
        for (int i = 0; i < int(std::size(kTitoli3)); ++i) {
            p_.box(m_.stampa_x, m_.stampa_y, m_.stampa_x_succ, m_.stampa_fondo, kLinee);
            const bool barre = i == int(std::size(kTitoli3)) - 1;
            p_.setCurrentX(m_.stampa_x + kScarto[i]);
            p_.setCurrentY(m_.stampa_y + (barre ? 0 : 5));
            if (barre) {
                p_.setFontName(kBarre);
                p_.setFontSize(18);
            }
            p_.write(celle.value(i));
            m_.stampa_x = m_.stampa_x_succ;
            if (i + 1 < int(std::size(kTitoli3)))
                m_.stampa_x_succ = m_.stampa_x + kTitoli3[i + 1].larghezza;
        }
        p_.setFontName(kCelle);
        p_.setFontSize(10);
        p_.setCurrentY(m_.stampa_fondo);
    }

    // A section row: a new page (under the titles) when this one is full, the heading box, and the titles
    // under a cut or leaflet heading when none were drawn yet.
    void sezione(Sezione s, const QString& titolo) {
        if (y() > kFondoPagina) {
            p_.newPage();
            if (s == Sezione::Rifatturazione)
                titoli(kTitoli2, true);
            else
                titoli(kTitoli3, true);
        }
        intestazione(titolo, s == Sezione::Regionale);
        if ((s == Sezione::Taglio || s == Sezione::Volantino) && m_.num_pagina.toInt() == 0)
            titoli(kTitoli3, false);
    }

private:
    printer::Printer& p_;
    Modulo1& m_;
};

const QString kTipo = QStringLiteral("tipo");
const QString kCodice = QStringLiteral("codice");
const QString kDescrizione = QStringLiteral("descrizione");
const QString kPezzi = QStringLiteral("pezzi");
const QString kIva = QStringLiteral("iva");
const QString kPeso = QStringLiteral("peso");
const QString kCessioneN = QStringLiteral("cessione N");
const QString kCessioneP = QStringLiteral("cessione P");
const QString kSconto = QStringLiteral("sconto");
const QString kEan = QStringLiteral("ean");

}  // namespace

EsitoStampa stampoFoglioPromozioni(printer::Printer& p, const QString& file, int prima, int ultima,
                                   const progress::Callback& progresso) {
    EsitoStampa e;
    imports::ImportReport& report = e.report;
    imports::Layout layout;
    int colonna = 0;
    for (const QString& nome : {kTipo, kCodice, kDescrizione, kPezzi, kIva, kPeso, kCessioneN, kCessioneP, kSconto, kEan})
        layout.add({.name = nome, .start = ++colonna});
    imports::SheetReader reader(layout, &report);
    if (!reader.open(file, foglioPromozioni()))
        return e;
    reader.setRows(prima, ultima);
    progress::Ticker avanzamento(progresso, reader.lineCount());

    auto& m = M();
    const QString regionale = titoloRegionale();
    // The page counter of this print, from the first title row on; the print leaves the printer's line
    // width as it found it for the prints that follow.
    m.num_pagina = 0;
    const int spessore = p.drawWidth();
    p.setDocumentName(QStringLiteral("promozione"));
    p.scale(0, 0, 520, 680);
    Stampa s(p);

    const int da = std::max(prima, 1);
    imports::Record r;
    while (reader.nextValid(r)) {
        if (!avanzamento.moveTo(r.line() - da + 1)) {
            report.cancelled = true;
            break;
        }
        const QString tipo = r.text(kTipo);
        const Sezione sezione = sezioneDi(tipo, regionale);
        if (sezione != Sezione::Articolo) {
            s.sezione(sezione, tipo.trimmed());
            continue;
        }
        e.c1w = tipo;
        // Read leniently, as the sheet is only printed: a code, pieces, VAT or weight that holds no figure is
        // 0 (a code of 0 prints no row). Each cell is read once, as the imports read it.
        const auto libera = [&](const QString& campo) { return cifraLibera(cella(r, layout.col(campo))); };
        const qint64 codice = conv::roundHalfEven(libera(kCodice));
        const QString descrizione = r.text(kDescrizione);
        // Prices and discount must be figures: a row whose are not is refused, not printed as nought.
        double valori[3] = {0, 0, 0};
        const QString* campi[3] = {&kCessioneN, &kCessioneP, &kSconto};
        bool buona = true;
        for (int i = 0; i < 3 && buona; ++i) {
            const imports::Got<double> letto = cifraDi(cella(r, layout.col(*campi[i])), kQualsiasi);
            valori[i] = letto.value;
            if (!letto) {
                report.reject(r, *campi[i], letto.problem);
                buona = false;
            }
        }
        if (!buona)
            continue;
        m.codart_lavoro = int32_t(codice);
        m.iva_lavoro = conv::format(libera(kIva), QStringLiteral("00")).left(2);
        const QString sei = conv::format(double(codice), QStringLiteral("000000"));
        m.ean_lavoro = QStringLiteral("2") + sei + QStringLiteral("000000");
        e.c1w = QString::number(codice);
        e.c3w = descrizione;
        QString base = (QStringLiteral("2") + sei).left(7);
        ean8(base);
        if (codice == 0)
            continue;
        s.articolo({printer::numberText(double(codice)), descrizione.left(30), printer::numberText(libera(kPezzi)),
                    m.iva_lavoro.str(), printer::numberText(libera(kPeso)),
                    conv::format(valori[0], QStringLiteral("##0.000")), conv::format(valori[1], QStringLiteral("##0.000")),
                    conv::format(100 * valori[2], QStringLiteral("##0")) + QStringLiteral("%"),
                    r.text(kEan).leftJustified(13, QLatin1Char(' '), true), m.barre_ean});
        ++report.rowsWritten;
    }
    m.stampa_x = 5;
    p.setFontSize(8);
    e.fine = p.endDoc();
    p.setDrawWidth(spessore);
    return e;
}

}  // namespace fogli
