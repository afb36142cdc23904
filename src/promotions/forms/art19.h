#pragma once
// "Gestione Promozioni": the lines of the promotion chosen in the promotion list. The user searches
// them, types the packages to order for a line (kept in the line at once), cycles a line's unit with a
// double click, prints the promotion ("Stampa") and makes an order of the lines that have a quantity
// ("Crea Ordine "). The promotion is the one the list named when this window loaded; it keeps it.
#include "platform/forms/forms.h"
#include "promotions/stampa.h"

#include <QDate>
#include <QModelIndex>

class QIODevice;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orders {
class QuantityBox;
}
namespace promozioni {
class ModelloRighe;
}

class art19 : public forms::Form {
    Q_OBJECT
public:
    art19();
    void Form_Load() override;

    void chiaro();  // the search boxes back to the window colour
    void vedo();    // the grid's column widths
    // The point-of-sale record of the grid's current line (its public price, description, VAT rate and
    // EAN) in the layout "1", "4" or "5", written to out, which the caller has opened. The EAN goes
    // through ean_lavoro, as the check-digit test leaves it.
    void dalmirt(QIODevice& out, const QString& tracciato);
    // The check-digit test of ean_lavoro: a blank when it passes, "E" when it fails.
    QChar ctrbar();
    void stampa2();
    void testap2();
    void creo_off();

    void ricw_Change();
    void ricw_KeyPress();  // Enter
    void codw_KeyPress();
    void Eanw_KeyPress();
    void flex1_Click(const QModelIndex& index);
    void flex1_DblClick(const QModelIndex& index);
    void quanw_Change();
    void Cmdok_Click();      // Crea Ordine
    void Command10_Click();  // Stampa
    void Cmdesc_Click();

    const promozioni::Chiave& chiave() const { return chiave_; }
    // The grid as the user sees it: row 1 is the first line, column 1 Qta.
    QString cella(int row, int col) const;
    int righe() const;
    // The line the grid's row shows (its bns); 0 for no row.
    int bnsRiga(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void interrogo(const promozioni::Interrogazione& q);
    bool spostoRiga(int verso, bool svuota);
    promozioni::DatiStampa datiStampa() const;
    int rigaScelta() const;

    promozioni::Chiave chiave_;
    QDate dal_;
    QDate al_;
    promozioni::Interrogazione corrente_;

    QLineEdit* deslisw;
    QLineEdit* nrartw;
    QLineEdit* ricw;
    QLineEdit* codw;
    QLineEdit* Eanw;
    QLineEdit* quanw;
    orders::QuantityBox* quantita_;
    QTableView* flex1;
    promozioni::ModelloRighe* Data1;
    QPushButton* Cmdok;
    QPushButton* Command10;
    QPushButton* Cmdesc;
};
