/*
 * Builds the shared body of the download windows. testo makes the text labels. componi adds the
 * hidden waiting label, the picture and the two buttons, and installs the whole layout on the
 * window. Every widget is created as a child of the window, which deletes it with itself;
 * Controlli only points at them for the caller.
 */
#include "settings/forms/finestra_scarico.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace finestra_scarico {

QLabel* testo(QWidget* finestra, const char* nome, const QString& testo) {
    auto* l = new QLabel(testo, finestra);
    l->setObjectName(QString::fromLatin1(nome));
    l->setWordWrap(true);
    return l;
}

Controlli componi(QWidget* finestra, const QList<QLabel*>& testi, const char* nomeAttendere, QStyle::StandardPixmap icona) {
    Controlli c;
    c.attendere = new QLabel(QStringLiteral("Attendere..."), finestra);
    c.attendere->setObjectName(QString::fromLatin1(nomeAttendere));
    c.attendere->setStyleSheet(QStringLiteral("color: red;"));
    c.attendere->setVisible(false);

    c.immagine = new QLabel(finestra);
    c.immagine->setObjectName(QStringLiteral("Image1"));
    // The picture is a standard icon of the window's style, drawn at 48 by 48 pixels.
    c.immagine->setPixmap(finestra->style()->standardIcon(icona).pixmap(48, 48));

    c.scarica = new QPushButton(QStringLiteral("&Scarica"), finestra);
    c.scarica->setObjectName(QStringLiteral("Command1"));
    c.annulla = new QPushButton(QStringLiteral("&Annulla"), finestra);
    c.annulla->setObjectName(QStringLiteral("Command2"));

    auto* colonna = new QVBoxLayout;
    for (QLabel* l : testi)
        colonna->addWidget(l);
    colonna->addWidget(c.attendere);
    auto* sopra = new QHBoxLayout;
    sopra->addWidget(c.immagine, 0, Qt::AlignTop);
    // The text column takes the spare width, and the picture stays at the top of its row.
    sopra->addLayout(colonna, 1);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(c.scarica);
    bottoni->addWidget(c.annulla);
    // Creating the layout with the window as parent installs it as the window's top layout, so the
    // window must not have one already.
    auto* layout = new QVBoxLayout(finestra);
    layout->addLayout(sopra);
    layout->addLayout(bottoni);
    finestra->setMinimumWidth(420);
    return c;
}

}  // namespace finestra_scarico
