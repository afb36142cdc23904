/*
 * Builds the widgets both transmission windows share and sets the order state they keep on the
 * global module. testata creates the caption, the title and the four order boxes and hands them
 * back through reference parameters, so each window keeps them in its own members. caricoOrdine
 * and mostroOrdine then fill those boxes from M(). The wait for the PDF uses a one-second timer
 * whose ticks call attendoPdf. attendoPdf counts the ticks in conta_attesa and logs each one
 * through scrivoStato.
 */
#include "transmission/forms/comune.h"

#include "app/modulo1.h"
#include "common/pdf.h"
#include "platform/convert.h"

#include <QGridLayout>
#include <QLabel>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace trasmissione::finestra {

QLabel* titolo(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Invio Ordine a CEDI "), parent);
    l->setObjectName(QStringLiteral("Label5"));
    QFont f = l->font();
    f.setBold(true);
    // Four points above the widget's default size.
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    return l;
}

QLineEdit* casella(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    // Centred by default; trxord sets the note and path boxes back to left alignment after
    // creating them.
    e->setAlignment(Qt::AlignCenter);
    return e;
}

void testata(QWidget* window, QVBoxLayout* outer, QLabel*& titolo, QLineEdit*& annow, QLineEdit*& numerw,
             QLineEdit*& dataw, QLineEdit*& datcow) {
    window->setWindowTitle(QStringLiteral("Trasferimento ordine "));
    titolo = finestra::titolo(window);
    outer->addWidget(titolo);
    annow = casella(window, "annow", true);
    numerw = casella(window, "numerw", true);
    dataw = casella(window, "dataw", true);
    datcow = casella(window, "datcow", false);
    auto* grid = new QGridLayout;
    // Row 0 holds the captions and row 1 the boxes, one column per pair in this order.
    const std::pair<const char*, QLineEdit*> caselle[] = {
        {"Anno", annow}, {"Numero", numerw}, {"Data Ordine", dataw}, {"Data Consegna", datcow}};
    int col = 0;
    for (const auto& [etichetta, box] : caselle) {
        grid->addWidget(new QLabel(QString::fromUtf8(etichetta), window), 0, col);
        grid->addWidget(box, 1, col);
        ++col;
    }
    outer->addLayout(grid);
}

void caricoOrdine(QLineEdit* datcow, QTimer* attesa) {
    auto& m = M();
    datcow->setText(conv::formatDate(QDate::currentDate()));
    // The prefix is the disk unit, the data folder and "ord"; trxord later matches old order files
    // as this prefix plus "*.*".
    m.prefisso_ord = m.unita_disco + m.cartella_dati + QStringLiteral("ord");
    // The counter is reset and the timer stopped, so no tick from an earlier wait carries over
    // into this window.
    m.conta_attesa = 0;
    attesa->stop();
}

void mostroOrdine(QLineEdit* annow, QLineEdit* numerw, QLineEdit* dataw) {
    const auto& m = M();
    numerw->setText(QString::number(m.numero_ord));
    annow->setText(QString::number(m.anno_ord));
    // An invalid date leaves the box empty.
    dataw->setText(m.data_ord.isValid() ? conv::formatDate(m.data_ord.date()) : QString());
}

QTimer* timerAttesa(QWidget* parent) {
    auto* t = new QTimer(parent);
    t->setObjectName(QStringLiteral("Timer1"));
    // One second per tick; the timer is created stopped.
    t->setInterval(1000);
    return t;
}

void attendoPdf(QPlainTextEdit* box) {
    // Grows by one per tick; caricoOrdine and the windows reset it to 0 before each wait.
    ++M().conta_attesa;
    scrivoStato(box, QStringLiteral("Sto aspettando che il PDF venga creato ..."));
}

QPlainTextEdit* registro(QWidget* parent) {
    auto* t = new QPlainTextEdit(parent);
    t->setObjectName(QStringLiteral("txtStatus"));
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The colour goes to the text area only: a style sheet on the box would restyle its scroll bars too.
    QPalette pal = t->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE0));
    t->setPalette(pal);
    return t;
}

void scrivoStato(QPlainTextEdit* box, const QString& testo) {
    // One paragraph per line: the box is never re-filled, however long the log grows.
    box->appendPlainText(pdf::withStatusLine(QString(), testo));
    // Moving the cursor to the end keeps the newest line in view.
    box->moveCursor(QTextCursor::End);
}

}  // namespace trasmissione::finestra
