#pragma once
// "Trasferimento ordine ": the last station of an order. Shows the order the editor handed over, builds
// the order transmission workbook from every open order ("Crea file PDF/Excel") and sends it
// ("Invia ordine") by mail or through the desktop mail client, logging every step in txtStatus. The two
// PDF prints of the order (unico_PDF, unico_2) live here too.
#include "platform/forms/forms.h"
#include "transmission/stampa_ordine.h"
#include "transmission/trasmissione.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace pdf {
class PdfHelpers;
}

class trxord : public forms::Form {
    Q_OBJECT
public:
    trxord();
    ~trxord() override;

    void Form_Load() override;
    void Form_Activate();

    void Command1_Click();  // "Crea file PDF/Excel"
    void Command3_Click();  // "Invia ordine"
    void Command2_Click();  // "Uscita"

    // Appends a line to the log: the time, ": " and the text.
    void scrivo_stato(const QString& testo);

    // The order transmission workbook, and the two PDF prints of the order.
    void unico_EXE();
    void unico_PDF();
    void unico_2();

    void sendmail2();
    void tramite_out();

    void setto_pdf();
    void Timer1_Timer();

    // The orders the file being sent carries (marked sent after a successful mail).
    QList<trasmissione::Ordine> ordiniInviati() const { return ordini_; }

    // What the PDF prints' heading and footers show, from the boxes and the outlet's and site's rows.
    trasmissione::DatiStampa datiStampa();

protected:
    bool event(QEvent* e) override;

private:
    // Checks the delivery date; false (after the message) when it is not a date.
    bool dataValida();
    // The sweep of the old order files, the outlet's agent code and the order from the boxes.
    void preparo();
    // The sweep of old files when there is one order file per order.
    void puliscoVecchi();
    // Sending mode 1: the file goes to the desktop mail client, then the windows close in order.
    void consegnoEChiudo(const QString& file);

    QLabel* Label5;
    QLineEdit *annow, *numerw, *dataw, *datcow;
    QLabel* Label9;
    QLineEdit *tipoordinew, *data1w, *data2w, *totordw, *rigaw, *riga2w, *nomefile;
    QRadioButton *uni, *divi;
    QPlainTextEdit* txtStatus;
    QPushButton *Command1, *Command3, *Command2;
    QLabel *Label4, *Label7, *Label8;
    QTimer* Timer1;

    pdf::PdfHelpers* PDFCreator1;  // the PDF printer program with its ready and error events
    QList<trasmissione::Ordine> ordini_;
    bool versoDialogo_ = false;
};
