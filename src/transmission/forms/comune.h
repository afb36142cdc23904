#pragma once
// What the two transmission windows share: the caption, the title, the order's boxes, the log box and
// its lines, and the wait for the PDF file.
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace trasmissione::finestra {

// "Invio Ordine a CEDI " in bold blue.
QLabel* titolo(QWidget* parent);
// A centred text box with the control's name.
QLineEdit* casella(QWidget* parent, const char* name, bool readOnly);

// The top of the window: its caption "Trasferimento ordine ", then in outer the title (Label5) and the
// order's boxes "Anno", "Numero", "Data Ordine" (read-only) and "Data Consegna" (editable), side by side.
void testata(QWidget* window, QVBoxLayout* outer, QLabel*& titolo, QLineEdit*& annow, QLineEdit*& numerw,
             QLineEdit*& dataw, QLineEdit*& datcow);

// At loading: today as delivery date, the prefix of the order files, and no wait for a PDF going on.
void caricoOrdine(QLineEdit* datcow, QTimer* attesa);
// The order the editor handed over (number, year, date) in its boxes.
void mostroOrdine(QLineEdit* annow, QLineEdit* numerw, QLineEdit* dataw);

// Timer1: a tick a second while the window waits for the PDF file.
QTimer* timerAttesa(QWidget* parent);
// One tick of that wait: counted, and logged.
void attendoPdf(QPlainTextEdit* box);

// The log box txtStatus: read-only, both scroll bars, light yellow.
QPlainTextEdit* registro(QWidget* parent);
// One log line: the time, ": " and the text; the box shows the newest line.
void scrivoStato(QPlainTextEdit* box, const QString& testo);

}  // namespace trasmissione::finestra
