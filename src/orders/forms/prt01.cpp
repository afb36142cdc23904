/*
 * Lays out the "Stampanti" window as one row: a standard file icon of 32×32 pixels next to the
 * "Stampa In Corso..." label, in a window 260 by 80 pixels.
 */
#include "orders/forms/prt01.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

SORVEL_REGISTER_FORM(prt01);

prt01::prt01() {
    setWindowTitle(QStringLiteral("Stampanti"));
    auto* row = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    Label1 = new QLabel(QStringLiteral("Stampa In Corso..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("MS Sans Serif"));
    Label1->setFont(f);
    row->addWidget(Image1);
    row->addWidget(Label1);
    resize(260, 80);
}
