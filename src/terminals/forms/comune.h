#pragma once
// What the terminal windows share: the red warning line and the row of the action and "Esci" buttons.
#include <QString>

class QIcon;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace terminali::finestra {

// "Attenzione !!!" in bold red, named Label2.
QLabel* attenzione(QWidget* parent);

struct Pulsanti {
    QPushButton* azione;  // Command1
    QPushButton* esci;    // Command2, "Esci"
};
// The action button at the left, "Esci" at the right, added to the bottom of layout.
Pulsanti pulsanti(QWidget* parent, QVBoxLayout* layout, const QIcon& icona, const QString& testo);

}  // namespace terminali::finestra
