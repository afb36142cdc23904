#include "transmission/forms/comune.h"

#include "common/pdf.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace trasmissione::finestra {

QLabel* titolo(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Invio Ordine a CEDI "), parent);
    l->setObjectName(QStringLiteral("Label5"));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    return l;
}

QLineEdit* casella(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

CaselleOrdine caselleOrdine(QWidget* parent) {
    CaselleOrdine c{casella(parent, "annow", true), casella(parent, "numerw", true), casella(parent, "dataw", true),
                    casella(parent, "datcow", false), new QGridLayout};
    auto* grid = static_cast<QGridLayout*>(c.layout);
    const std::pair<const char*, QLineEdit*> caselle[] = {
        {"Anno", c.annow}, {"Numero", c.numerw}, {"Data Ordine", c.dataw}, {"Data Consegna", c.datcow}};
    int col = 0;
    for (const auto& [etichetta, box] : caselle) {
        grid->addWidget(new QLabel(QString::fromUtf8(etichetta), parent), 0, col);
        grid->addWidget(box, 1, col);
        ++col;
    }
    return c;
}

QPlainTextEdit* registro(QWidget* parent) {
    auto* t = new QPlainTextEdit(parent);
    t->setObjectName(QStringLiteral("txtStatus"));
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setStyleSheet(QStringLiteral("background-color: #FFFFE0;"));
    return t;
}

void scrivoStato(QPlainTextEdit* box, const QString& testo) {
    // One paragraph per line: the box is never re-filled, however long the log grows.
    box->appendPlainText(pdf::withStatusLine(QString(), testo));
    box->moveCursor(QTextCursor::End);
}

}  // namespace trasmissione::finestra
