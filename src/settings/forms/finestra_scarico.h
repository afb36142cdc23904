#pragma once
// The layout the two download windows share: a picture, a column of texts with the red
// "Attendere..." label, and the buttons "&Scarica" and "&Annulla".
#include <QList>
#include <QString>
#include <QStyle>

class QLabel;
class QPushButton;
class QWidget;

namespace finestra_scarico {

struct Controlli {
    QLabel* attendere = nullptr;
    QLabel* immagine = nullptr;
    QPushButton* scarica = nullptr;
    QPushButton* annulla = nullptr;
};

// A word-wrapped text label with the given object name.
QLabel* testo(QWidget* finestra, const char* nome, const QString& testo);

// Builds the "Attendere..." label (hidden until the download starts), the picture and both buttons,
// and lays them out with the texts above the waiting label.
Controlli componi(QWidget* finestra, const QList<QLabel*>& testi, const char* nomeAttendere, QStyle::StandardPixmap icona);

}  // namespace finestra_scarico
