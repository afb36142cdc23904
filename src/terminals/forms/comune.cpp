#include "terminals/forms/comune.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/dialogs.h"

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

bool dataENumero(const QString& data, const QString& numero) {
    if (data.trimmed().isEmpty() || !conv::parseDate(data).isValid()) {
        dialogs::msgBox(QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine "));
        return false;
    }
    if (numero.trimmed().isEmpty() || numero.trimmed() == QLatin1String("0")) {
        dialogs::msgBox(QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine "));
        return false;
    }
    return true;
}

void ordinePrecedente(const QString& numero, const QString& anno, const QString& data) {
    auto& m = M();
    m.numero_sel = int32_t(conv::roundHalfEven(conv::val(numero))) - 1;
    m.anno_sel = int16_t(conv::roundHalfEven(conv::val(anno)));
    m.numero_ord -= 1;
    m.data_sel = data;
}

}  // namespace terminali::finestra
