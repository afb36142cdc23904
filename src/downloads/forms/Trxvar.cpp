/*
 * Shows the outlet's order receipts found on the server. On load, via_ftp runs a single listing
 * step whose filter keeps the names rigaRicevuta accepts for M().codice_fat. It then writes their
 * receipt lines into the fourteen read-only fields built in the constructor. A failed exchange
 * shows its message and writes no field, and exiting disconnects the client before the window is
 * unloaded.
 */
#include "downloads/forms/Trxvar.h"

#include "app/modulo1.h"
#include "common/ftp_exchange.h"
#include "downloads/documenti.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Trxvar);

Trxvar::Trxvar(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Controllo Ordini"));
    Label1 = new QLabel(QStringLiteral("Elenco ordini trasmessi con esito positivo"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    for (int i = 0; i < 14; ++i) {
        auto* t = new QLineEdit(this);
        // All fourteen fields share one object name; the "Index" property set next tells them
        // apart.
        t->setObjectName(QStringLiteral("Text1"));
        t->setProperty("Index", i);
        t->setReadOnly(true);
        Text1 << t;
        layout->addWidget(t);
    }
    Command1 = new QPushButton(QStringLiteral("Esci"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(Command1);
    layout->addLayout(bottoni);
    setMinimumWidth(480);
    connect(Command1, &QPushButton::clicked, this, &Trxvar::Command1_Click);
}

void Trxvar::Form_Load() { via_ftp(); }

QString Trxvar::rigaRicevuta(const QString& nome, int codiceFat) {
    // A receipt name is six zeros, then the customer code as code6 gives it. The line takes eight
    // characters from position 12 and four from position 20; QString::mid yields shorter or empty
    // parts for a shorter name.
    if (nome.left(6) != QStringLiteral("000000") || nome.mid(6, 6) != documenti::code6(codiceFat))
        return {};
    return QStringLiteral("Ordine Codice Cliente ") + nome.mid(6, 6) + QStringLiteral("   <RICEVUTO> il ") + nome.mid(12, 8) +
           QStringLiteral("  alle ore ") + nome.mid(20, 4);
}

void Trxvar::via_ftp() {
    const int codice = M().codice_fat;
    const ftpx::Outcome out = ftpx::run(ftp, ftpx::Caller::ViaFtp,
                                        {ftpx::Step::list([codice](const QString& n) { return !rigaRicevuta(n, codice).isEmpty(); })},
                                        {});
    if (!out.ok) {
        ftpx::showMessage(out.reaction);
        return;
    }
    // Fourteen lines: with more receipts the latest of the listing are shown.
    const QStringList& nomi = out.listed;
    // With 20 names listed, primo is 20 - 14 = 6, so names 6 to 19 fill fields 0 to 13. With 5
    // names, primo is 0 and fields 5 to 13 are left as they were.
    const qsizetype primo = qMax<qsizetype>(0, nomi.size() - Text1.size());
    for (qsizetype i = primo; i < nomi.size(); ++i)
        Text1.at(i - primo)->setText(rigaRicevuta(nomi.at(i), codice));
}

void Trxvar::Command1_Click() {
    ftp.disconnect();
    forms::unload(QStringLiteral("Trxvar"));
}
