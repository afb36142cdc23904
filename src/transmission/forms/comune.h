#pragma once
// What the two transmission windows share: the title, the order's boxes, the log box and its lines.
#include <QString>

class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace trasmissione::finestra {

// "Invio Ordine a CEDI " in bold blue.
QLabel* titolo(QWidget* parent);
// A centred text box with the control's name.
QLineEdit* casella(QWidget* parent, const char* name, bool readOnly);

struct CaselleOrdine {
    QLineEdit *annow, *numerw, *dataw, *datcow;
    QLayout* layout;
};
// "Anno", "Numero", "Data Ordine" (read-only) and "Data Consegna" (editable), side by side.
CaselleOrdine caselleOrdine(QWidget* parent);

// The log box txtStatus: read-only, both scroll bars, light yellow.
QPlainTextEdit* registro(QWidget* parent);
// One log line: the time, ": " and the text; the box shows the newest line.
void scrivoStato(QPlainTextEdit* box, const QString& testo);

}  // namespace trasmissione::finestra
