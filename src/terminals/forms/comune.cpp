#include "terminals/forms/comune.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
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

}  // namespace terminali::finestra
