#include "settings/forms/trxManuale.h"

#include "common/ftp_exchange.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(trxManuale);

trxManuale::trxManuale(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Scarica Manuale"));

    Label1 = new QLabel(QStringLiteral("MORVIANT "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont brand(QStringLiteral("URW Chancery L"));
    brand.setStyleHint(QFont::Fantasy);
    brand.setItalic(true);
    brand.setBold(true);
    brand.setPointSize(22);
    Label1->setFont(brand);

    Label2 = new QLabel(QStringLiteral("Questo programma permette di scaricare il Manuale Gestione Ordini: una guida pratica per imparare ad usare Tesk"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    Label3 = new QLabel(QStringLiteral("Attendere..."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    Label3->setVisible(false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));

    Command1 = new QPushButton(QStringLiteral("&Scarica"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("&Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));

    auto* text = new QVBoxLayout;
    text->addWidget(Label1);
    text->addWidget(Label2);
    text->addWidget(Label3);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(Command1, &QPushButton::clicked, this, &trxManuale::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &trxManuale::Command2_Click);
}

QString trxManuale::percorsoManuale() {
    // Always drive C:, whatever drive the program and its data are on.
    return QStringLiteral("c:\\sorvel\\Manuale_TESK.pdf");
}

void trxManuale::backToMain() {
    forms::show(QStringLiteral("Main"));
    QApplication::restoreOverrideCursor();
    forms::unload(QStringLiteral("trxManuale"));
}

void trxManuale::Command1_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const dialogs::Answer answer = dialogs::msgBox(QStringLiteral("Sei sicuro di voler procedere?"), dialogs::Buttons::YesNo,
                                                   dialogs::Icon::None, QStringLiteral("Scarica Manuale"), dialogs::Answer::No);
    if (answer != dialogs::Answer::Yes) {
        backToMain();
        return;
    }
    Label3->setVisible(true);
    Label3->repaint();

    const ftpx::Outcome out =
        ftpx::run(ftp, ftpx::Caller::TrxManuale, {ftpx::Step::get(QStringLiteral("Manuale_TESK.pdf"), percorsoManuale())},
                  [this](const QString& status) {
                      Label3->setText(status);
                      Label3->setVisible(true);
                      Label3->repaint();
                  });
    if (!out.ok) {
        ftpx::showMessage(out.reaction);
        backToMain();
        return;
    }
    QApplication::restoreOverrideCursor();
    ftpx::showMessage(out.reaction);  // "File scaricato!" and where the manual is
    forms::unload(QStringLiteral("trxManuale"));
}

void trxManuale::Command2_Click() { forms::unload(QStringLiteral("trxManuale")); }
