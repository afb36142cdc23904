/*
 * Shows the card of one article. Form_Load reads the article whose code is in Modulo1's
 * articolo_scelto through articoli::leggoScheda. It copies each Scheda field into its box, then
 * clears articolo_scelto and desc_scelta so a choice is used once. Altri Ean passes the shown code
 * through articolo_ean to the aggean window, and the card unloads that window when it unloads
 * itself. The EAN box stays read-only until the event filter sees a double click. apro_ricerca
 * opens the search, and stampo_articolo prints the description and price.
 */
#include "articles/forms/art03.h"

#include "app/modulo1.h"
#include "articles/articoli.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "platform/printer.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art03);

// Puts the caption in column col and the box in col + 1, so each field takes two grid columns; the
// right-hand fields therefore start at column 2.
QLineEdit* art03::box(const char* name, const QString& caption, QGridLayout* grid, int row, int col, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, row, col);
    grid->addWidget(e, row, col + 1);
    return e;
}

art03::art03() {
    setWindowTitle(QStringLiteral("Visualizzazione Articoli"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Left-hand fields fill rows 0 to 7; the right-hand fields use rows 0 to 4 from column 2.
    codart = box("codart", QStringLiteral("Codice Articolo"), grid, 0, 0, this);
    desart = box("desart", QStringLiteral("Descrizione "), grid, 1, 0, this);
    desfor = box("desfor", QStringLiteral("Fornitore"), grid, 2, 0, this);
    desgru = box("desgru", QStringLiteral("Gruppo Merc."), grid, 3, 0, this);
    umart = box("umart", QStringLiteral("Unità di misura"), grid, 4, 0, this);
    imbart = box("imbart", QStringLiteral("Imballo"), grid, 5, 0, this);
    przpub = box("przpub", QStringLiteral("Prezzo consigliato al pubblico"), grid, 6, 0, this);
    margine = box("margine", QStringLiteral("Margine"), grid, 7, 0, this);
    przart = box("przart", QStringLiteral("Prezzo di Cessione"), grid, 0, 2, this);
    ivart = box("ivart", QStringLiteral("Iva %"), grid, 1, 2, this);
    // The line break gives this caption two lines.
    przivato = box("przivato", QStringLiteral("Prezzo Ivato\n(incluso Iva)"), grid, 2, 2, this);
    ea1art = box("ea1art", QStringLiteral("Codice EAN"), grid, 3, 2, this);
    stato = box("stato", QStringLiteral("Stato"), grid, 4, 2, this);
    outer->addLayout(grid);

    auto* promo = new QGroupBox(QStringLiteral("Prezzo Promozione"), this);
    auto* pg = new QGridLayout(promo);
    przoff = box("przoff", QStringLiteral("Prezzo offerta"), pg, 0, 0, promo);
    perc = box("perc", QStringLiteral("% Variazione"), pg, 0, 2, promo);
    data1 = box("data1", QStringLiteral("Valido dal"), pg, 1, 0, promo);
    data2 = box("data2", QStringLiteral("Al"), pg, 1, 2, promo);
    // The check box spans the two columns of row 2 under the dates.
    fl1art = new QCheckBox(QStringLiteral("In Offerta"), promo);
    fl1art->setObjectName(QStringLiteral("fl1art"));
    pg->addWidget(fl1art, 2, 0, 1, 2);
    outer->addWidget(promo);

    auto* statoProdotto = new QGroupBox(QStringLiteral("Stato Prodotto"), this);
    auto* sl = new QHBoxLayout(statoProdotto);
    // The radio buttons share one parent, so they are exclusive. Neither starts checked; Form_Load
    // checks one only when an article is found.
    magazzino = new QRadioButton(QStringLiteral("Magazzino"), statoProdotto);
    magazzino->setObjectName(QStringLiteral("magazzino"));
    delivery = new QRadioButton(QStringLiteral("Delivery"), statoProdotto);
    delivery->setObjectName(QStringLiteral("delivery"));
    sl->addWidget(magazzino);
    sl->addWidget(delivery);
    outer->addWidget(statoProdotto);

    auto* buttons = new QHBoxLayout;
    altriEan = new QPushButton(QStringLiteral("Altri Ean"), this);
    altriEan->setObjectName(QStringLiteral("altriEan"));
    esci = new QPushButton(QStringLiteral("Uscita"), this);
    esci->setObjectName(QStringLiteral("esci"));
    buttons->addWidget(altriEan);
    buttons->addStretch(1);
    buttons->addWidget(esci);
    outer->addLayout(buttons);
    connect(altriEan, &QPushButton::clicked, this, &art03::altriEan_Click);
    connect(esci, &QPushButton::clicked, this, &art03::esci_Click);

    // Each box shows its field whole: the price list's upper-case texts, the code and the EAN.
    grid::fitField(codart, 10);
    grid::fitField(desart, 30, true);
    grid::fitField(desfor, 35, true);
    grid::fitField(desgru, 20, true);
    grid::fitField(ea1art, 13, true);

    // The EAN box stays locked until it is double-clicked.
    ea1art->setReadOnly(true);
    // Lets eventFilter see the double click on the locked box.
    ea1art->installEventFilter(this);
    // These boxes start at "0", so a card with no article shows zeros, not blanks.
    for (QLineEdit* e : {przpub, margine, przart, przoff, perc, ea1art})
        e->setText(QStringLiteral("0"));
}

void art03::Form_Load() {
    Modulo1& m = M();
    QString error;
    const std::optional<articoli::Scheda> s = articoli::leggoScheda(database::open(m.percorso_dati), m.articolo_scelto, &error);
    // An error string marks a failed read. An empty error with no Scheda means the code has no
    // article.
    if (!error.isEmpty()) {
        dialogs::critical(QStringLiteral("Impossibile leggere l'articolo: %1").arg(error));
    } else if (!s) {
        // The answer is not used: the card stays open either way, with the boxes as the
        // constructor left them.
        dialogs::msgBox(QStringLiteral("Attenzione Articolo non esiste. Procedi con la creazione"), dialogs::Buttons::YesNo,
                        dialogs::Icon::None, {}, dialogs::Answer::Yes);
    } else {
        codart->setText(s->codart);
        desart->setText(s->desart);
        desfor->setText(s->desfor);
        desgru->setText(s->desgru);
        umart->setText(s->umart);
        przpub->setText(s->przpub);
        margine->setText(s->margine);
        imbart->setText(s->imbart);
        przart->setText(s->przart);
        ivart->setText(s->ivart);
        przivato->setText(s->przivato);
        ea1art->setText(s->ea1art);
        stato->setText(s->stato);
        przoff->setText(s->przoff);
        data1->setText(s->data1);
        data2->setText(s->data2);
        perc->setText(s->perc);
        fl1art->setChecked(s->inOfferta);
        (s->magazzino ? magazzino : delivery)->setChecked(true);
    }
    // Reset after every outcome, errors included, so the next card needs a new choice.
    m.articolo_scelto = 0;
    m.desc_scelta = QString();
}

// Unloading the card also closes the EAN list opened from it.
void art03::Form_Unload() { forms::unload(QStringLiteral("aggean")); }

void art03::altriEan_Click() {
    // A card that shows no article has no codes to list.
    const std::optional<int32_t> code = articoli::codiceDigitato(codart->text());
    if (!code)
        return;
    // Set before show, because aggean's Form_Load reads it.
    M().articolo_ean = *code;
    forms::show(QStringLiteral("aggean"));
}

void art03::esci_Click() { forms::unload(QStringLiteral("art03")); }

void art03::apro_ricerca() {
    // The same reset as art01's Annulla, done before the search opens.
    M().desc_scelta = QString();
    M().articolo_scelto = 0;
    forms::show(QStringLiteral("art01"));
}

void art03::stampo_articolo() {
    printer::Printer& p = printer::current();
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(14);
    p.setFontBold(true);
    // Each label is printed before its value. The text goes out in the font set just above, and
    // endDoc ends the document; a failed end is reported.
    p.print(QStringLiteral("descrizione"));
    p.print(desart->text());
    p.print(QStringLiteral("Prezzo"));
    p.print(przart->text());
    const printer::EndResult r = p.endDoc();
    if (!r.ok)
        dialogs::critical(r.error);
}

bool art03::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ea1art && event->type() == QEvent::MouseButtonDblClick)
        ea1art->setReadOnly(false);
    return forms::Form::eventFilter(watched, event);
}
