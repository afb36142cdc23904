/*
 * Builds the small widgets that the terminal windows share. Each helper creates a widget owned by
 * the given parent and gives it a fixed object name, so other code can find it later with
 * findChild. The helpers that take a layout append their widget at the bottom, so the order of the
 * calls sets the order of the window from top to bottom.
 */
#include "terminals/forms/comune.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace terminali::finestra {

QLabel* attenzione(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Attenzione !!!"), parent);
    l->setObjectName(QStringLiteral("Label2"));
    l->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    return l;
}

Pulsanti pulsanti(QWidget* parent, QVBoxLayout* layout, const QIcon& icona, const QString& testo) {
    // Both buttons belong to the parent; the row layout has no parent until addLayout gives it to
    // the window's layout.
    Pulsanti p{new QPushButton(icona, testo, parent), new QPushButton(QStringLiteral("Esci"), parent)};
    p.azione->setObjectName(QStringLiteral("Command1"));
    p.esci->setObjectName(QStringLiteral("Command2"));
    auto* riga = new QHBoxLayout;
    riga->addWidget(p.azione);
    riga->addStretch();
    riga->addWidget(p.esci);
    layout->addLayout(riga);
    return p;
}

QLineEdit* casella(QWidget* parent, const char* nome, int lunghezza) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nome));
    // A zero or negative length leaves QLineEdit's default maximum length in place.
    if (lunghezza > 0)
        e->setMaxLength(lunghezza);
    return e;
}

QPushButton* bottone(QWidget* parent, const char* nome, const QString& testo) {
    auto* b = new QPushButton(testo, parent);
    b->setObjectName(QString::fromLatin1(nome));
    return b;
}

QLabel* etichetta(QWidget* parent, const char* nome, const QString& testo) {
    auto* l = new QLabel(testo, parent);
    l->setObjectName(QString::fromLatin1(nome));
    return l;
}

QLabel* testo(QWidget* parent, QVBoxLayout* layout, const char* nome, const QString& testo) {
    QLabel* l = etichetta(parent, nome, testo);
    l->setWordWrap(true);
    layout->addWidget(l);
    return l;
}

QLabel* titolo(QLabel* etichetta, int piu) {
    QFont f = etichetta->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + piu);
    etichetta->setFont(f);
    return etichetta;
}

QProgressBar* barra(QWidget* parent, QVBoxLayout* layout) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(QStringLiteral("ProgressBar1"));
    // 1200 is the total that the import's run sets, so the import's progress fills this bar
    // exactly.
    b->setRange(0, 1200);
    b->setTextVisible(false);
    layout->addWidget(b);
    return b;
}

void caselleLavoro(QWidget* parent) {
    // None of these boxes is put in a layout; the windows find them later by name, as trxpdtxxx
    // does with Text1 and Text3.
    for (const char* nome : {"Text1", "Text2", "Text3", "desarw", "imbalw", "prezzw", "ivaw"})
        casella(parent, nome)->setVisible(false);
}

}  // namespace terminali::finestra
