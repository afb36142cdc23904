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

// The checks before a terminal window writes an order: its date and its number, each told in its own
// message (" Attenzione !!     Devi Inserire la data dell' Ordine ", "... il numero dell' Ordine ");
// false when one fails.
bool dataENumero(const QString& data, const QString& numero);

// "Modifica Ordine" (a button the terminal windows never show): the order before the one proposed, for
// the editor (numero_sel, anno_sel, data_sel, and numero_ord one lower).
void ordinePrecedente(const QString& numero, const QString& anno, const QString& data);

}  // namespace terminali::finestra
