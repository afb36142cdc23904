#pragma once
// "Gestione Ordini ": one order, its header, its lines a page at a time, the totals, and the commands
// that print, export, transmit, cancel and leave it. The window works on the order that was current
// when it loaded, whatever other windows later make current.
#include "common/ftp_exchange.h"
#include "orders/linequery.h"
#include "orders/forms/quantitybox.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/forms/forms.h"

#include <QVariant>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

class OrderLineModel;

class ord02 : public forms::Form {
    Q_OBJECT
public:
    ord02();
    ~ord02() override;
    void Form_Load() override;
    void Form_Unload() override;

    // The order this window shows.
    const orders::OrderKey& ordine() const { return key_; }

    // Public procedures other windows call.
    void caltot();
    void vedo();
    void testata();
    void exce();
    // Gives "Listino" back its caption and colour (the article windows call it when they close).
    void ripristinoCommand1();

    // Event handlers.
    void Command1_Click();  // Listino
    void Command2_Click();  // Uscita
    void Command3_Click();  // Avanti
    void Command4_Click();  // Stampa
    void Command5_Click();  // Inserimento Veloce
    void Command6_Click();  // Elimina Ordine
    void Command7_Click();  // Trasmetti Ordine
    void Command8_Click();  // Indietro
    void Command9_Click();  // Esporta
    void codw_Change();
    void ricw_Change();
    void DBCombo1_Click();
    void DBCombo2_Click(int index);
    void flex1_Click();
    void flex1_DblClick();
    void flex1_KeyDown(int key);
    void quanw_Change();
    void quanw_KeyDown(int key);
    // The entry is finished (Enter, the box left, or Up/Down): a text that is no quantity is refused.
    void quanw_Validate();

    // Grid cells as the user sees them: row 1 is the first line, column 1 `Articoli` ... 16 `iva`.
    QString cella(int row, int col) const;
    int righe() const;  // data rows shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The stored line of this order that the gestures recompute from.
    std::optional<orders::StoredLine> leggoRiga(int bns) const;
    // The line number (`bns`) of grid row `row`, as the row holds it, not as the grid shows it.
    int16_t bnsOf(int row) const;
    // Shows the query's rows: the grid counts them all at once and reads those it shows.
    void showQuery(const orders::LineQuery& q);
    // True when grid row `row` is one of the query's rows.
    bool tengoRiga(int row);
    void setWidths();
    bool moveTo(int row);
    void currentCell(int* row, int* col) const;
    void setCella(int row, int col, const QString& text);
    // Shows a grid row as the database holds it.
    void mostroRiga(int row);
    // What the quantity box does to the line of row riga_: a quantity typed is stored with its total and
    // the pieces that total prices, and the totals follow; a refused entry puts back the quantity, total
    // and pieces the line had when it began.
    orders::QuantityBox::Line rigaDellaQuantita();

    orders::OrderKey key_;
    orders::LineQuery query_;
    orders::LineRows righe_;  // the rows of query_, by their place in it
    QList<conv::Figure> colonne_;  // how each grid column shows its values
    int riga_ = 0;  // the grid row the quantity box acts on
    orders::QuantityBox* quantita_ = nullptr;
    std::unique_ptr<ftp::FtpClient> ftp_;

    QLineEdit *numerw, *dataw, *codcliw, *codsedw, *codw, *ricw, *quanw;
    QLineEdit *txtimp, *txttiva, *txttot, *totcow;
    QComboBox *DBCombo1, *DBCombo2;
    QTableView* flex1;
    OrderLineModel* model_;
    QGroupBox* Frame4;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8, *Command9;
};
