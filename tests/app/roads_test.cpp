// The roads a request takes across the program's windows, end to end: a terminal's order file through
// the import, the editor, the print and the mail to the distribution centre; the price list from the
// FTP server through the update, the picker and the editor.
#include "app/forms/Main.h"
#include "app/modulo1.h"
#include "downloads/forms/TrxLis.h"
#include "downloads/listino_fixture.h"
#include "orders/fixture.h"
#include "orders/forms/art06b.h"
#include "orders/forms/ord02.h"
#include "platform/database.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "platform/workbook.h"
#include "promotions/promo_fixture.h"
#include "support/servers.h"
#include "support/testenv.h"
#include "terminals/forms/trxpdtxxx.h"
#include "transmission/forms/trxord.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using ordtest::box;
using ordtest::click;
using ordtest::clickCell;
using ordtest::settle;

namespace {

const QString kPosta = QStringLiteral("Posta-Segreta1");

QSqlDatabase db() { return database::open(M().percorso_dati); }

void exec(const QString& sql, const QVariantList& params = {}) {
    QString err;
    ASSERT_TRUE(database::exec(db(), sql, params, &err)) << err.toStdString() << " " << sql.toStdString();
}

QVariant value(const QString& sql, const QVariantList& params = {}) {
    QSqlQuery q = database::select(db(), sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int thisYear() { return QDate::currentDate().year(); }

// The outlet's row as the settings window leaves it: a PDT 3100, orders mailed (mode 0) as a workbook.
void outlet(const QString& terminale, const QString& codfat = QStringLiteral("1234")) {
    exec(QStringLiteral("DELETE FROM clienti"));
    exec(QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat, distri, indirizzo, cap, citta, provincia, listino, "
                        "cc, server, postam, postad, cash, cedi, bofa) VALUES (1, 'Bottega Rossi', ?, 'AG7', 'Via Roma 1', "
                        "'20100', 'Milano', 'MI', '01', ?, '127.0.0.1', 'negozio@esempio.it', 'ordini@cedi.it', 0, 1, 0)"),
         {codfat, terminale});
}

// The FTP account of a download section on the test server.
void contoFtp(const QString& sezione, const FtpTestServer& s, const QString& cartella) {
    ASSERT_TRUE(settings::setValue(sezione + QStringLiteral("/host"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(settings::setValue(sezione + QStringLiteral("/port"), s.port()));
    ASSERT_TRUE(settings::setValue(sezione + QStringLiteral("/user"), s.user()));
    ASSERT_TRUE(settings::setValue(sezione + QStringLiteral("/password"), s.password()));
    ASSERT_TRUE(settings::setValue(sezione + QStringLiteral("/cartella"), cartella));
}

fixture::Articolo voce(const char* codice, const char* descrizione, const char* ean, const char* prezzo) {
    fixture::Articolo a;
    a.codice = QString::fromLatin1(codice);
    a.descrizione = QString::fromLatin1(descrizione);
    a.ean = QString::fromLatin1(ean);
    a.prezzo = QString::fromLatin1(prezzo);
    return a;
}

// The mail account on the test server, plain SMTP allowed since it offers no TLS.
void posta(int port) {
    ASSERT_TRUE(settings::setValue(QStringLiteral("posta/port"), port));
    ASSERT_TRUE(settings::setValue(QStringLiteral("posta/password"), kPosta));
    ASSERT_TRUE(settings::setValue(QStringLiteral("posta/smtp_in_chiaro"), 1));
}

void articolo(qint64 codart, const QString& desart, const QString& ean, double imb, double prezzo, int iva,
              const QString& um = QStringLiteral("CT")) {
    exec(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art, desgru, dessot, umart, imbart, przart, ivart, tipges, "
                        "tipart, stato) VALUES (?, ?, ?, 'ALIMENTARI', 'VARI', ?, ?, ?, ?, 'M', '1', '1')"),
         {codart, desart, ean, um, imb, prezzo, iva});
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '1')"), {ean, codart});
}

// A PDT 3100 record ("Tipo Vosk"): code in columns 18-30, quantity in 31-36.
QByteArray vosk(const char* codice, const char* quantita) {
    return QByteArray(17, ' ') + QByteArray(codice).leftJustified(13, ' ') + QByteArray(quantita) + "\r\n";
}

Main* avvioMain() {
    Main* m = forms::show<Main>();
    QApplication::processEvents();
    return m;
}

QStringList logTrx(QWidget* f) {
    QStringList out;
    const QString text = f->findChild<QPlainTextEdit*>(QStringLiteral("txtStatus"))->toPlainText();
    for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.append(l.mid(10));
    return out;
}

QList<int> inviate(int anno, int numero) {
    QList<int> out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bflag3 FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                                   {anno, numero});
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

// Every non-empty cell of a workbook's first sheet, "|"-separated, row by row.
QString celle(const QString& path) {
    QString err;
    auto wb = workbook::Workbook::open(path, &err);
    if (!wb)
        return QStringLiteral("<") + err + QLatin1Char('>');
    workbook::Sheet* s = wb->sheet(0);
    QStringList out;
    for (int r = 1; r <= s->lastRow(); ++r)
        for (int c = 1; c <= s->lastColumn(); ++c)
            if (!s->isEmpty(r, c))
                out << s->text(r, c);
    return out.join(QLatin1Char('|'));
}

// "Trasmetti Ordine" in the editor: the transmission window it opens.
trxord* aproTrasmissione(ord02* ed) {
    click(ed, "Command7");
    settle();
    QApplication::processEvents();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    return forms::find<trxord>();
}

// The windows a road leaves open.
void chiudo() {
    for (const char* nome : {"trxord", "ord02", "Main"})
        forms::unload(QString::fromLatin1(nome));
    settle();
}

// "Agg.Listino Via Internet" in Main: the update runs to its end and its window is closed.
void aggiornoListino(Main* m) {
    click(m, "Command7");
    auto* lis = forms::find<TrxLis>();
    ASSERT_NE(lis, nullptr);
    click(lis, "Cmd_ric");
    forms::unload(QStringLiteral("TrxLis"));
    settle();
}

// Main started, and the price list brought up to date through it.
Main* listinoAggiornato() {
    Main* m = avvioMain();
    if (m)
        aggiornoListino(m);
    return m;
}

// In the price-list picker: a quantity typed for an article, then "Conferma" answered yes.
void scelgo(art06b* p, TestRoot& t, const QString& codart, const QString& quantita) {
    int riga = 0;
    for (int r = 1; r <= p->righe(); ++r)
        if (p->cella(r, 1) == codart)
            riga = r;
    ASSERT_GT(riga, 0) << p->cella(1, 1).toStdString();
    clickCell(p, riga, 11);
    QTest::keyClicks(box(p, "quanw"), quantita);
    t.dialogs().answers = {dialogs::Answer::Yes};
    click(p, "Command1");  // Conferma
    settle();
}

// A fresh root with the outlet's row (its terminal type as given) and its mail account on a test SMTP
// server.
struct Negozio {
    explicit Negozio(const QString& terminale) : server(QStringLiteral("negozio@esempio.it"), kPosta) {
        t.makeDataFolder();
        pronto = server.start();
        outlet(terminale);
        posta(server.port());
    }
    TestRoot t;
    SmtpTestServer server;
    bool pronto = false;
};

// The outlet with a free-text terminal file, and the centre's FTP server with the outlet's accounts on
// it holding a price list of two articles and a promotion. Article 5 is in the database but no longer in
// the list.
struct Centro : Negozio {
    Centro() : Negozio(QStringLiteral("XXXXX")) {
        pronto = pronto && ftpServer.start();
        contoFtp(QStringLiteral("distribuzione"), ftpServer, QStringLiteral("www.sito.it"));
        contoFtp(QStringLiteral("cooperativa"), ftpServer, QString());
        outlet(QStringLiteral("XXXXX"), QStringLiteral("123"));
        exec(QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'LISTINO BASE')"));
        articolo(5, QStringLiteral("FUORI LISTINO"), QStringLiteral("8000000000055"), 1, 7, 22);
        ftpServer.put(QStringLiteral("www.sito.it/lisrusel.txt"),
                      fixture::file({fixture::riga(voce("000000001", "ZUCCHERO 1KG", "8000000000001", "0012500")),
                                     fixture::riga(voce("000000002", "CAFFE MACINATO", "8000000000002", "0030000"))}));
        ftpServer.put(QStringLiteral("www.sito.it/abiprorusel.txt"),
                      fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))}));
        ftpServer.put(QStringLiteral("www.sito.it/promorusel.txt"), fixture::file({promofix::riga(promofix::Riga{})}));
        TrxLis::attesaFile = 0;
    }
    FtpTestServer ftpServer;
};

// Builds the workbook in the open transmission window and mails it; returns the message received.
QJsonObject trasmetto(trxord* f, const SmtpTestServer& server) {
    EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
    click(f, "Command1");  // Crea file PDF/Excel
    EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("Command3"))->isEnabled()) << logTrx(f).join(QLatin1Char('\n')).toStdString();
    click(f, "Command3");  // Invia ordine
    return QJsonDocument::fromJson(server.waitMessage(1)).object();
}

}  // namespace

TEST(Roads, TerminalFileToEditorPrintAndMail) {
    Negozio n(QStringLiteral("PDT3100"));
    ASSERT_TRUE(n.pronto) << n.server.error().toStdString();
    TestRoot& t = n.t;
    const SmtpTestServer& server = n.server;
    printer::current().reset();
    printer::current().setMode(printer::Printer::Mode::Recording);
    articolo(777, QStringLiteral("PASTA DI SEMOLA 500G"), QStringLiteral("8001234567890"), 6, 2.0, 4);
    articolo(456, QStringLiteral("OLIO EXTRAVERGINE 1L"), QStringLiteral("8000000004562"), 12, 1.0, 22);
    t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), vosk("8001234567890", "000002") + vosk("8000000004562", "000001"));

    // Main reads the outlet's row and "Acquisizione" opens the PDT 3100 import.
    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(M().tipo_terminale.str().trimmed(), QStringLiteral("PDT3100"));
    click(m, "Command2");
    auto* imp = forms::find<trxpdt3100>();
    ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
    imp->findChild<QRadioButton*>(QStringLiteral("vosk"))->setChecked(true);
    click(imp, "Command1");  // Crea nuovo Ordine
    settle();

    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.real(QStringLiteral("c:\\PDT3100\\dati.txt"))));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdt3100")));
    const int anno = thisYear();
    EXPECT_EQ(M().anno_ord, anno);
    EXPECT_EQ(M().numero_ord, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? AND Numero = 1"), {anno}).toString(), QStringLiteral("I"));

    // The editor shows the two lines; a quantity typed rewrites the line and the totals.
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine().numero, 1);
    ASSERT_EQ(ed->righe(), 2);
    EXPECT_EQ(ed->cella(1, 1), QStringLiteral("777"));
    EXPECT_EQ(box(ed, "txtimp")->text(), QStringLiteral("36,00"));  // 2 x 6 x 2.00 + 1 x 12 x 1.00
    clickCell(ed, 1, 2);
    box(ed, "quanw")->clear();
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti WHERE bns = 1")).toDouble(), 36);
    EXPECT_EQ(box(ed, "txtimp")->text(), QStringLiteral("48,00"));
    EXPECT_EQ(box(ed, "txttiva")->text(), QStringLiteral("4,08"));  // 36 at 4% and 12 at 22%
    EXPECT_EQ(box(ed, "txttot")->text(), QStringLiteral("52,08"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totale FROM testa WHERE Numero = 1")).toDouble(), 52.08);

    // "Stampa" prints the order as it now stands.
    printer::current().clearRecorded();
    click(ed, "Command4");
    ASSERT_EQ(printer::current().recorded().size(), 1) << t.dialogs().lastText().toStdString();
    const QStringList stampati = printer::current().recorded().first().texts();
    EXPECT_TRUE(stampati.join(QLatin1Char('|')).contains(QStringLiteral("PASTA DI SEMOLA 500G")));
    EXPECT_TRUE(stampati.join(QLatin1Char('|')).contains(QStringLiteral("52,08"))) << stampati.join(QLatin1Char('|')).toStdString();

    // "Trasmetti Ordine" hands the total over; the workbook is built and mailed, the order is sent.
    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    EXPECT_EQ(box(trx, "totordw")->text(), QStringLiteral("52,08"));
    const QJsonObject msg = trasmetto(trx, server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine nr. 1  Bottega Rossi"));
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    const QByteArray allegato = QByteArray::fromBase64(att[0].toObject().value(QStringLiteral("data")).toString().toLatin1());
    EXPECT_EQ(allegato, t.readFile(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    // The workbook carries the order's lines as edited.
    const QString testo = celle(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    EXPECT_TRUE(testo.contains(QStringLiteral("8001234567890"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("PASTA DI SEMOLA 500G"))) << testo.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 1")).toString(), QStringLiteral("T"));
    EXPECT_EQ(inviate(anno, 1), (QList<int>{1, 1}));
    chiudo();
    printer::current().reset();
}

TEST(Roads, PriceListFromFtpToPickerEditorAndMail) {
    Centro c;
    ASSERT_TRUE(c.pronto) << c.server.error().toStdString() << c.ftpServer.error().toStdString();
    TestRoot& t = c.t;
    const SmtpTestServer& server = c.server;

    // "Agg.Listino Via Internet" rebuilds the article tables from the files on the server.
    Main* m = listinoAggiornato();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT codare FROM codean WHERE eanare = '8000000000002'")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);

    // "Listino" opens the picker on the new articles; a quantity picked and confirmed makes an order.
    click(m, "Command9");
    auto* p = forms::find<art06b>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->righe(), 2);
    scelgo(p, t, QStringLiteral("2"), QStringLiteral("4"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art06b")));
    EXPECT_EQ(m->findChild<QPushButton*>(QStringLiteral("Command9"))->text(), QStringLiteral("Listino"));
    const int anno = thisYear();
    EXPECT_EQ(M().numero_ord, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? AND Numero = 1"), {anno}).toString(), QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bannoc = ? AND bnumer = 1"), {anno}).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE articoli = 2")).toDouble(), 4);

    // The editor shows the new order with its line and totals; it goes to the centre from there.
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine().numero, 1);
    ASSERT_EQ(ed->righe(), 1);
    EXPECT_EQ(ed->cella(1, 1), QStringLiteral("2"));
    EXPECT_EQ(ed->cella(1, 3), QStringLiteral("8000000000002"));
    const double totale = value(QStringLiteral("SELECT totrig FROM movimenti WHERE articoli = 2")).toDouble();
    EXPECT_GT(totale, 0);
    EXPECT_EQ(box(ed, "txtimp")->text(), QLocale(QLocale::Italian).toString(totale, 'f', 2));
    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    const QJsonObject msg = trasmetto(trx, server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    const QString testo = celle(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    EXPECT_TRUE(testo.contains(QStringLiteral("CAFFE MACINATO"))) << testo.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 1")).toString(), QStringLiteral("T"));
    EXPECT_EQ(inviate(anno, 1), QList<int>{1});
    chiudo();
}

// A terminal order is open in the editor while the price list is updated and drops one of its articles:
// the order keeps its lines, and all of them reach the centre.
TEST(Roads, AnOrderOpenDuringAPriceListUpdateTravelsWhole) {
    Centro c;
    ASSERT_TRUE(c.pronto) << c.server.error().toStdString() << c.ftpServer.error().toStdString();
    TestRoot& t = c.t;
    const SmtpTestServer& server = c.server;
    articolo(1, QStringLiteral("ZUCCHERO VECCHIO"), QStringLiteral("8000000000001"), 6, 1.1, 4);
    t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "FUORI LISTINO 8000000000055000003\r\n"
                                                         "ZUCCHERO 8000000000001000002\r\n");
    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    click(m, "Command2");
    auto* imp = forms::find<trxpdtxxx>();
    ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
    click(imp, "Command1");
    settle();
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr) << t.dialogs().lastText().toStdString();
    ASSERT_EQ(ed->righe(), 2);
    const int anno = thisYear();

    aggiornoListino(m);
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM articolo WHERE codart = 5")).isValid());

    // The editor still works on its order: the update touched neither the order nor what is current.
    EXPECT_EQ(ed->ordine().numero, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bannoc = ? AND bnumer = 1"), {anno}).toInt(), 2);
    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    EXPECT_EQ(box(trx, "numerw")->text(), QStringLiteral("1"));
    const QJsonObject msg = trasmetto(trx, server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    const QString testo = celle(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    EXPECT_TRUE(testo.contains(QStringLiteral("8000000000055"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("8000000000001"))) << testo.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 1")).toString(), QStringLiteral("T"));
    EXPECT_EQ(inviate(anno, 1), (QList<int>{1, 1}));
    chiudo();
}

// The outlet's settings window changes the terminal type: Main loads again with it, "Acquisizione"
// reaches the new terminal's import, and the mail account kept aside still sends the order.
TEST(Roads, SettingsChangedInTheOutletWindowTakeEffectOnTheNextRequest) {
    Negozio n(QStringLiteral("XXXXX"));
    ASSERT_TRUE(n.pronto) << n.server.error().toStdString();
    TestRoot& t = n.t;
    const SmtpTestServer& server = n.server;
    articolo(777, QStringLiteral("PASTA DI SEMOLA 500G"), QStringLiteral("8001234567890"), 6, 2.0, 4);
    t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), vosk("8001234567890", "000002"));

    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    m->findChild<QAction*>(QStringLiteral("datiazi"))->trigger();
    QWidget* cli = forms::find(QStringLiteral("cli01"));
    ASSERT_NE(cli, nullptr);
    auto* pdt = cli->findChild<QRadioButton*>(QStringLiteral("pdt3100"));
    ASSERT_NE(pdt, nullptr);
    pdt->click();
    click(cli, "Command4");  // Aggiorna dati Cliente
    settle();
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("cli01")));
    m = forms::find<Main>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(M().tipo_terminale.str().trimmed(), QStringLiteral("PDT3100"));
    EXPECT_EQ(settings::value(QStringLiteral("posta/password")).toString(), kPosta);

    click(m, "Command2");
    auto* imp = forms::find<trxpdt3100>();
    ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
    imp->findChild<QRadioButton*>(QStringLiteral("vosk"))->setChecked(true);
    click(imp, "Command1");
    settle();
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr) << t.dialogs().lastText().toStdString();
    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    const QJsonObject msg = trasmetto(trx, server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 1")).toString(), QStringLiteral("T"));
    chiudo();
}

// An order picked from the price list, then a terminal's EACQ file added to it as the last order: the
// picked line grows, the new article gets the next line, and the editor shows both with their totals.
TEST(Roads, TerminalFileAddedToAnOrderPickedFromThePriceList) {
    Centro c;
    ASSERT_TRUE(c.pronto) << c.server.error().toStdString() << c.ftpServer.error().toStdString();
    TestRoot& t = c.t;
    Main* m = listinoAggiornato();
    ASSERT_NE(m, nullptr);

    click(m, "Command9");
    auto* p = forms::find<art06b>();
    ASSERT_NE(p, nullptr);
    scelgo(p, t, QStringLiteral("2"), QStringLiteral("4"));
    forms::unload(QStringLiteral("ord02"));
    settle();
    const int anno = thisYear();
    const QString primaRiga = value(QStringLiteral("SELECT eanrig FROM movimenti WHERE bns = 1")).toString();
    const double prezzo = value(QStringLiteral("SELECT prezzo FROM movimenti WHERE bns = 1")).toDouble();
    const double imballo = value(QStringLiteral("SELECT imballo FROM movimenti WHERE bns = 1")).toDouble();
    ASSERT_EQ(primaRiga, QStringLiteral("8000000000002"));

    const auto eacq = [](const char* codice, const char* quantita) {
        return QByteArray(codice).leftJustified(13, ' ') + QByteArray(22, '-') + QByteArray(quantita).rightJustified(5, ' ') + "\r\n";
    };
    t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), eacq("8000000000002", "2") + eacq("8000000000001", "3"));
    click(m, "Command2");
    auto* imp = forms::find<trxpdtxxx>();
    ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
    t.dialogs().messages.clear();
    imp->Check1_Click();
    imp->Command2_Click();  // Aggiunge a Ordine
    settle();
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.real(QStringLiteral("c:\\sorvel\\ordine.txt"))));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM testa")).toInt(), 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 1")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti WHERE bns = 1")).toDouble(), 6 * imballo * prezzo);
    EXPECT_EQ(value(QStringLiteral("SELECT eanrig FROM movimenti WHERE bns = 2")).toString(), QStringLiteral("8000000000001"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 2")).toDouble(), 3);

    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{anno, 1}));
    ASSERT_EQ(ed->righe(), 2);
    const double imponibile = value(QStringLiteral("SELECT SUM(totrig) FROM movimenti")).toDouble();
    EXPECT_EQ(box(ed, "txtimp")->text(), QLocale(QLocale::Italian).toString(imponibile, 'f', 2));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Impon FROM testa")).toDouble(), imponibile);
    chiudo();
}

// An order sent earlier is found in the order list, reactivated, opened and sent again on a fresh start.
TEST(Roads, ASentOrderReactivatedFromTheListGoesAgain) {
    Negozio n(QStringLiteral("XXXXX"));
    ASSERT_TRUE(n.pronto) << n.server.error().toStdString();
    TestRoot& t = n.t;
    const SmtpTestServer& server = n.server;
    const int anno = thisYear();
    exec(QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, codlis, fl3ts, fl1ts) "
                        "VALUES (?, 4, '2026-03-04', 1, 'Bottega Rossi', 0, '01', 'T', '1')"),
         {anno});
    ordtest::line(anno, 4, {.bns = 1, .articoli = 777, .ean = QStringLiteral("8001234567890"), .descr = QStringLiteral("PASTA"),
                            .um = QStringLiteral("CT"), .imballo = 6, .quantita = 2, .colli = 12, .prezzo = 2, .iva = 4, .totrig = 24});
    exec(QStringLiteral("UPDATE movimenti SET bflag3 = 1"));

    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    click(m, "Command3");  // Gestione
    QWidget* list = forms::find(QStringLiteral("Ord03"));
    ASSERT_NE(list, nullptr);
    list->findChild<QRadioButton*>(QStringLiteral("Option5"))->click();  // Tutti
    clickCell(list, 1, 3);
    click(list, "Command5");  // riattiva
    settle();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 4")).toString(), QStringLiteral("I"));
    click(m, "Command3");
    list = forms::find(QStringLiteral("Ord03"));
    ASSERT_NE(list, nullptr);
    clickCell(list, 1, 2);
    click(list, "Command4");  // apri
    settle();
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{anno, 4}));
    EXPECT_EQ(box(ed, "txttot")->text(), QStringLiteral("24,96"));
    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    EXPECT_EQ(box(trx, "numerw")->text(), QStringLiteral("4"));
    EXPECT_EQ(box(trx, "totordw")->text(), QStringLiteral("24,96"));
    const QJsonObject msg = trasmetto(trx, server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine nr. 4  Bottega Rossi"));
    EXPECT_TRUE(celle(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))).contains(QStringLiteral("8001234567890")));
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 4")).toString(), QStringLiteral("T"));
    EXPECT_EQ(inviate(anno, 4), QList<int>{1});
    chiudo();
}

// The outlet's "print the articles not found" flag, read by Main at start, reaches the terminal import:
// a code it cannot place among the articles is printed as a barcode when the flag is set, as text when not.
TEST(Roads, TheOutletsNotFoundFlagReachesTheTerminalImport) {
    for (int bofa : {0, 1}) {
        SCOPED_TRACE(bofa);
        TestRoot t;
        t.makeDataFolder();
        printer::current().reset();
        printer::current().setMode(printer::Printer::Mode::Recording);
        outlet(QStringLiteral("PDT3100"));
        exec(QStringLiteral("UPDATE clienti SET bofa = ?"), {bofa});
        articolo(777, QStringLiteral("PASTA DI SEMOLA 500G"), QStringLiteral("8001234567890"), 6, 2.0, 4);
        t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), vosk("8001234567890", "000002") + vosk("8007777777777", "000001"));
        Main* m = avvioMain();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(M().stampa_non_trov, bofa);
        click(m, "Command2");
        auto* imp = forms::find<trxpdt3100>();
        ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
        imp->findChild<QRadioButton*>(QStringLiteral("vosk"))->setChecked(true);
        click(imp, "Command1");
        settle();
        ASSERT_TRUE(forms::isLoaded(QStringLiteral("ord02"))) << t.dialogs().lastText().toStdString();
        ASSERT_EQ(printer::current().recorded().size(), 1);
        const printer::Document& d = printer::current().recorded().first();
        int barre = 0;
        for (const printer::Op& op : d.ops)
            barre += (op.kind == printer::Op::Text && op.barcode) ? 1 : 0;
        EXPECT_EQ(barre, bofa);
        EXPECT_EQ(d.texts().contains(QStringLiteral("  8007777777777")), bofa == 0) << d.texts().join(QLatin1Char('|')).toStdString();
        chiudo();
        printer::current().reset();
    }
}

// A terminal file of articles of three kinds makes three orders; the editor opens on the first, and the
// one transmission from it carries and closes all three.
TEST(Roads, ASplitTerminalFileTravelsAsOneTransmission) {
    Negozio n(QStringLiteral("XXXXX"));
    ASSERT_TRUE(n.pronto) << n.server.error().toStdString();
    TestRoot& t = n.t;
    articolo(100, QStringLiteral("PASTA DI SEMOLA"), QStringLiteral("8001234567890"), 24, 0.85, 4);
    articolo(200, QStringLiteral("FRUTTA FRESCA"), QStringLiteral("8000000000200"), 6, 2.5, 10);
    articolo(300, QStringLiteral("SURGELATI"), QStringLiteral("8000000000300"), 10, 3.2, 22);
    exec(QStringLiteral("UPDATE articolo SET tipart = CAST(codart / 100 AS TEXT)"));
    t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "PASTA 8001234567890000002\r\n"
                                                         "FRUTTA 8000000000200000003\r\n"
                                                         "SURGELATI 8000000000300000001\r\n");
    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    click(m, "Command2");
    auto* imp = forms::find<trxpdtxxx>();
    ASSERT_NE(imp, nullptr) << t.dialogs().lastText().toStdString();
    click(imp, "Command1");
    settle();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Sono stati creati Nr. 3 Ordini dal Nr.1 al Nr.3"));
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine().numero, 1);
    const int anno = thisYear();

    trxord* trx = aproTrasmissione(ed);
    ASSERT_NE(trx, nullptr);
    const QJsonObject msg = trasmetto(trx, n.server);
    ASSERT_FALSE(msg.isEmpty()) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    const QString testo = celle(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    for (const char* ean : {"8001234567890", "8000000000200", "8000000000300"})
        EXPECT_TRUE(testo.contains(QString::fromLatin1(ean))) << ean << " " << testo.toStdString();
    // The window shows order 1; its log names the three that travel and are marked sent.
    const QString tre = QStringLiteral("Nr. 1/%1, Nr. 2/%1, Nr. 3/%1").arg(anno);
    EXPECT_TRUE(logTrx(trx).contains(QStringLiteral("Il file contiene gli ordini ") + tre)) << logTrx(trx).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logTrx(trx).contains(QStringLiteral("Sono stati inviati e segnati come trasmessi gli ordini ") + tre));
    for (int numero : {1, 2, 3}) {
        EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? AND Numero = ?"), {anno, numero}).toString(),
                  QStringLiteral("T"))
            << numero;
        EXPECT_EQ(inviate(anno, numero), QList<int>{1}) << numero;
    }
    chiudo();
}

// A fresh install, as a new agent outlet sets it up: the database holds no outlet row and no price list.
// The outlet window takes the typed list code "33"; the update says where the FTP account goes until it
// is written, then fetches the agent's list, adds the outlet's listini row with its dates, and the
// picker, the article card and the outlet window show them.
TEST(Roads, AFreshInstallSetsUpItsOutletAndPriceListAndShowsTheDates) {
    TestRoot t;
    t.makeDataFolder();
    FtpTestServer ftpServer;
    ASSERT_TRUE(ftpServer.start()) << ftpServer.error().toStdString();
    fixture::Articolo zucchero = voce("000000001", "ZUCCHERO 1KG", "8000000000001", "0012500");
    fixture::Articolo caffe = voce("000000002", "CAFFE MACINATO MOKA 250G", "8000000000002", "0030045");
    for (fixture::Articolo* a : {&zucchero, &caffe}) {
        a->dal = QStringLiteral("01/03/2026");
        a->al = QStringLiteral("31/03/2026");
    }
    ftpServer.put(QStringLiteral("listini/agelisrusel.txt"), fixture::file({fixture::riga(zucchero), fixture::riga(caffe)}));
    ftpServer.put(QStringLiteral("listini/abiprorusel.txt"),
                  fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))}));
    ftpServer.put(QStringLiteral("listini/promorusel.txt"), fixture::file({promofix::riga(promofix::Riga{})}));
    TrxLis::attesaFile = 0;
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM clienti")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM listini")).toInt(), 0);

    // The outlet is set up in "Dati Punto vendita": no list to choose, so its code is typed.
    Main* m = avvioMain();
    ASSERT_NE(m, nullptr);
    m->findChild<QAction*>(QStringLiteral("datiazi"))->trigger();
    QWidget* cli = forms::find(QStringLiteral("cli01"));
    ASSERT_NE(cli, nullptr);
    box(cli, "desclw")->setText(QStringLiteral("Bottega Né Però S.n.c."));
    box(cli, "codclw")->setText(QStringLiteral("123"));
    auto* listino = cli->findChild<QComboBox*>(QStringLiteral("DBCombo3"));
    ASSERT_TRUE(listino->isEditable());
    QTest::keyClicks(listino->lineEdit(), QStringLiteral("33"));
    click(cli, "Command4");  // Aggiorna dati Cliente
    settle();
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    m = forms::find<Main>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(M().cod_listino.str(), QStringLiteral("33"));
    EXPECT_EQ(M().desc_cliente.trimmed(), QStringLiteral("Bottega Né Però S.n.c."));

    // The first update, before the FTP account is written, says where it goes, and changes nothing.
    aggiornoListino(m);
    ASSERT_FALSE(t.dialogs().messages.isEmpty());
    const QString dove = t.dialogs().lastText();
    EXPECT_TRUE(dove.startsWith(QStringLiteral("Server FTP non impostato"))) << dove.toStdString();
    EXPECT_TRUE(dove.contains(QStringLiteral("[distribuzione]")));
    EXPECT_TRUE(dove.endsWith(settings::iniPath())) << dove.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 0);

    // With the account as the README shows it, the agent's list comes in with its validity.
    contoFtp(QStringLiteral("distribuzione"), ftpServer, QStringLiteral("listini"));
    t.dialogs().messages.clear();
    aggiornoListino(m);
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (1, 2)")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT dsclistino || '|' || note || '|' || datafine FROM listini WHERE codlis = '33'")).toString(),
              QStringLiteral("Listino 33|01/03/2026|31/03/2026"));

    // The picker names the list and its dates, and shows the prices as prices.
    click(m, "Command9");  // Listino
    auto* p = forms::find<art06b>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Listino 33 Magazzino Consultazione Listino valido  dal 01/03/2026 al 31/03/2026"));
    ASSERT_GE(p->righe(), 2);
    QStringList prezzi;
    for (int r = 1; r <= p->righe(); ++r)
        prezzi << p->cella(r, 2) + QLatin1Char('=') + p->cella(r, 8);
    EXPECT_TRUE(prezzi.contains(QStringLiteral("CAFFE MACINATO MOKA 250G      =3,0045"))) << prezzi.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(prezzi.contains(QStringLiteral("ZUCCHERO 1KG                  =1,250"))) << prezzi.join(QLatin1Char(' ')).toStdString();
    forms::unload(QStringLiteral("art06b"));
    settle();

    // The article the promotion put on offer shows its offer's dates on its card; one the update left
    // without an offer shows none.
    struct Scheda {
        int codart;
        const char *prezzo, *dal, *al;
    };
    for (const Scheda& c : {Scheda{1, "1,250", "05/12/2026", "20/12/2026"}, Scheda{2, "3,0045", "", ""}}) {
        SCOPED_TRACE(c.codart);
        M().articolo_scelto = c.codart;
        QWidget* card = forms::show(QStringLiteral("art03"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(box(card, "przart")->text(), QString::fromLatin1(c.prezzo));
        EXPECT_EQ(box(card, "data1")->text(), QString::fromLatin1(c.dal));
        EXPECT_EQ(box(card, "data2")->text(), QString::fromLatin1(c.al));
        forms::unload(QStringLiteral("art03"));
        settle();
    }

    // The outlet window now chooses the list by its name.
    m->findChild<QAction*>(QStringLiteral("datiazi"))->trigger();
    cli = forms::find(QStringLiteral("cli01"));
    ASSERT_NE(cli, nullptr);
    listino = cli->findChild<QComboBox*>(QStringLiteral("DBCombo3"));
    EXPECT_FALSE(listino->isEditable());
    EXPECT_EQ(listino->currentText(), QStringLiteral("Listino 33"));
    forms::unload(QStringLiteral("cli01"));
    chiudo();
}
