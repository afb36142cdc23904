#pragma once
// "Stampa Listino Articoli": the wholesaler's price list as a catalogue in a PDF file.
#include "platform/forms/forms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace pdf {
class PdfHelpers;
}

class prt02 : public forms::Form {
    Q_OBJECT
public:
    prt02();
    ~prt02() override;
    void Form_Load() override;

    void fs_Click();
    void ff_Click();
    void nf_Click();
    void Command1_Click();  // Crea Pdf
    void Command2_Click();  // Annulla
    void scrivo_stato(const QString& text);

    QString tipo_settore;
    pdf::PdfHelpers* PDFCreator1() const { return pdf_; }

private:
    QRadioButton *fs, *ff, *nf;
    QLineEdit *nomefile, *cntw;
    QPlainTextEdit* txtStatus;
    QPushButton *Command1, *Command2;
    pdf::PdfHelpers* pdf_;
    QString log_;
};
