#pragma once
// What the terminal windows share: the red warning line and the row of the action and "Esci" buttons.
#include <QString>

class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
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

// A text box, a button and a label named for their controls; lunghezza 0 leaves the box's length free.
QLineEdit* casella(QWidget* parent, const char* nome, int lunghezza = 0);
QPushButton* bottone(QWidget* parent, const char* nome, const QString& testo);
QLabel* etichetta(QWidget* parent, const char* nome, const QString& testo);
// A label of wrapped text, added to the bottom of layout.
QLabel* testo(QWidget* parent, QVBoxLayout* layout, const char* nome, const QString& testo);
// A title label: bold, and `piu` points larger than the window's font.
QLabel* titolo(QLabel* etichetta, int piu);

// The import's bar, ProgressBar1, 0 to 1200 without a text, added to the bottom of layout.
QProgressBar* barra(QWidget* parent, QVBoxLayout* layout);
// The import's working boxes, which nothing shows: Text1, Text2, Text3, desarw, imbalw, prezzw, ivaw.
void caselleLavoro(QWidget* parent);

}  // namespace terminali::finestra
