/*
 * Builds the "Cancella Ordini" window from widgets placed at fixed twip positions, and wires its
 * three buttons. Form_Load resets the number range to 0–0 and the year to the current one, and
 * hides the success label. Confirm has the range checked by orders::range::checkRange. It then
 * records the year and a selection of movimenti in the program-wide pieces M(). It deletes the
 * headers and lines through orders::removeOrders, and on success swaps the inputs for the success
 * label. "Sistema Ordini" sets bflag3 to 1 on the lines of every order, then hides its own button.
 */
#include "orders/forms/ord04.h"

#include "app/modulo1.h"
#include "orders/orderdocument.h"
#include "orders/rangedeletion.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

SORVEL_REGISTER_FORM(ord04);

namespace {

using grid::twips;

// Names the widget and sets its geometry from twip values converted by grid::twips. It returns the
// widget, so creating and placing it fit in one expression.
template <class W>
W* place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    return w;
}

}  // namespace

ord04::ord04() {
    setWindowTitle(QStringLiteral("Cancella Ordini"));
    Label1 = place(new QLabel(QStringLiteral("Canncellazione Ordini"), this), "Label1", 120, 120, 4800, 480);
    Label1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; font-size: 18pt;"));
    Label5 = place(new QLabel(QStringLiteral("Anno "), this), "Label5", 360, 720, 1800, 360);
    annow = place(new QLineEdit(this), "annow", 2280, 720, 1200, 360);
    Label2 = place(new QLabel(QStringLiteral("Dal Numero Ordine"), this), "Label2", 360, 1200, 1800, 360);
    num1w = place(new QLineEdit(this), "num1w", 2280, 1200, 1200, 360);
    Label3 = place(new QLabel(QStringLiteral("Al Numero Ordine"), this), "Label3", 360, 1680, 1800, 360);
    num2w = place(new QLineEdit(this), "num2w", 2280, 1680, 1200, 360);
    // Label4 lies over the range inputs (its top 1320 falls between num1w at 1200 and num2w at
    // 1680). It is hidden in Form_Load and shown only once a deletion has hidden the widgets it
    // covers.
    Label4 = place(new QLabel(QStringLiteral("Operazione eseguita con successo"), this), "Label4", 240, 1320, 4200, 480);
    Label4->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; background-color: rgb(255, 255, 192);"));
    Label4->setAlignment(Qt::AlignCenter);
    Command2 = place(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString(), this), "Command2", 120, 2400,
                     1335, 615);
    Command2->setToolTip(QStringLiteral("Conferma Cancellazione Ordini"));
    Command1 = place(new QPushButton(QStringLiteral("Sistema Ordini"), this), "Command1", 1560, 2400, 1455, 615);
    Command1->setToolTip(QStringLiteral(
        "Tutti gli ordini precedenti vengono fleggati come trasmessi per il controllo articoli inseriti"));
    Command6 = place(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this), "Command6", 3120,
                     2400, 1335, 615);
    Command6->setToolTip(QStringLiteral("Uscita programma"));
    // The window cannot be resized: every widget has a fixed position, so a larger window would
    // only leave empty space.
    setFixedSize(twips(4700), twips(3500));

    connect(Command2, &QPushButton::clicked, this, &ord04::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &ord04::Command1_Click);
    connect(Command6, &QPushButton::clicked, this, &ord04::Command6_Click);
}

void ord04::Form_Load() {
    // Both bounds start at 0, and the year starts at the current one.
    num1w->setText(QStringLiteral("0"));
    num2w->setText(QStringLiteral("0"));
    annow->setText(QString::number(QDate::currentDate().year()));
    Label4->hide();
}

void ord04::Command2_Click() {
    auto& m = M();
    // An empty text means checkRange accepted the three fields; otherwise its message is shown and
    // nothing is deleted or recorded.
    const QString refusal = orders::range::checkRange(annow->text(), num1w->text(), num2w->text());
    if (!refusal.isEmpty()) {
        dialogs::information(refusal);
        return;
    }
    // Only the whole part of the typed year is kept, so "2024,7" records year 2024.
    const int year = conv::wholePart32(conv::val(annow->text()));
    m.anno_ord = year;
    // The selection is kept with "?" where the year and the two numbers go, in the order the
    // deletion binds them.
    m.sql_campi = QStringLiteral("SELECT * FROM movimenti");
    m.sql_filtro = QStringLiteral(" WHERE bannoc = ? and bnumer >= ?  and bnumer <= ? ");
    m.sql_ordina = QStringLiteral(" ORDER BY [bnumer]");
    int headers = 0, lines = 0;
    QString error;
    // The bounds go to removeOrders as they are read, not cut to whole numbers. A failure shows
    // the reason and leaves every input in view, so the user can correct the range and confirm
    // again.
    if (!orders::removeOrders(database::open(m.percorso_dati), year, conv::val(num1w->text()), conv::val(num2w->text()),
                              &headers, &lines, &error)) {
        dialogs::critical(error);
        return;
    }
    // Once the deletion is done, the range fields, their labels and the confirm button are hidden,
    // and only the success label and the other two buttons remain.
    for (QWidget* w : std::initializer_list<QWidget*>{annow, num1w, num2w, Label5, Label2, Label3, Command2})
        w->hide();
    Label4->show();
}

void ord04::Command1_Click() {
    QString error;
    // markAllLinesSent gives the number of lines it changed, or -1 with the reason in error.
    if (orders::markAllLinesSent(database::open(M().percorso_dati), &error) < 0) {
        dialogs::critical(error);
        return;
    }
    // The button disappears only after the lines were marked; on failure it stays for another try.
    Command1->hide();
}

// Closes the window through its registered name.
void ord04::Command6_Click() { forms::unload(QStringLiteral("ord04")); }
