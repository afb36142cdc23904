/*
 * Edits the outlet's own row in clienti, always with codcliente 1, along with settings that the
 * program keeps in M(). Form_Load copies the running settings into pending members, fills the
 * price-list combo, and, when the row exists, anagr loads it into the widgets. Clicks on options
 * change only the pending members; select() fires the same click path, so loading a row sets the
 * members just as a user choice would. Command4 writes the row and, only after a successful
 * update, copies the pending members back into M() and restarts Main. The mail password lives in
 * the settings file through outlet::setMailPassword, and the row's passm column is emptied on each
 * save.
 */
#include "settings/forms/cli01.h"

#include "app/modulo1.h"
#include "platform/settings.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "settings/outlet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(cli01);

namespace {

// Builds a radio button with the given object name; the caller places it in a layout.
QRadioButton* option(const char* name, const QString& caption, QWidget* parent) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

// A stored number as a whole number. Numbers are read as they are (their text would carry a decimal
// comma, which the text reading stops at); text goes through its leading number.
int16_t rounded16(const QVariant& v) {
    // The result is rounded half to even, so 1.5 and 2.5 both give 2.
    const double d = v.typeId() == QMetaType::QString ? conv::val(v.toString()) : v.toDouble();
    return conv::toInt16(double(conv::roundHalfEven(d)));
}

// Unchecks every option of a group (auto-exclusive buttons refuse to uncheck one by one).
void clearOptions(std::initializer_list<QRadioButton*> group) {
    for (QRadioButton* r : group) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
}

}  // namespace

// A maxLength of 0 or less leaves the box's default limit.
QLineEdit* cli01::box(const char* name, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

cli01::cli01() {
    setWindowTitle(QStringLiteral("Gestione Clienti"));

    desclw = box("desclw", 45);
    codfiw = box("codfiw", 35);
    pivaw = box("pivaw", 35);
    indirw = box("indirw");
    capw = box("capw");
    cittaw = box("cittaw", 20);
    provw = box("provw");
    naziow = box("naziow", 20);
    faxw = box("faxw");
    Distriw = box("Distriw");
    codclw = box("codclw");
    Riferw = box("Riferw", 80);
    Riferw->setToolTip(QStringLiteral("Inserire una delle seguenti stringhe: TELXON o METEOR-EACQ o METEOR-BEXT"));
    cediw = box("cediw");
    // The hidden box holds "1" or "0" from the Multi and Sing. options and is saved as cedi.
    cediw->setVisible(false);
    postadw = box("postadw");
    tel1w = box("tel1w");
    tel2w = box("tel2w");
    postamw = box("postamw");
    serverw = box("serverw");
    passmw = box("passmw");
    passmw->setEchoMode(QLineEdit::Password);
    DBCombo3 = new QComboBox(this);
    DBCombo3->setObjectName(QStringLiteral("DBCombo3"));
    DBCombo3->setMinimumContentsLength(20);
    paymentTerms = new QLabel(this);
    paymentTerms->setObjectName(QStringLiteral("paymentTerms"));

    // The mail addresses and the server show whole.
    for (QLineEdit* e : {postadw, tel1w, tel2w, postamw, serverw})
        grid::fitField(e, 50);

    // These boxes are cleared by azzera, repainted by chiaro and highlighted when clicked; the
    // description, mail addresses, server and password are not among them.
    inputBoxes = {codfiw, pivaw, indirw, capw, cittaw, provw, naziow, faxw, Distriw, codclw, Riferw, tel1w, tel2w};
    for (QLineEdit* e : inputBoxes)
        e->installEventFilter(this);
    DBCombo3->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    auto* record = new QGridLayout;
    int row = 0;
    // The label goes in column col and the widget in col+1, spanning span columns; an empty label
    // puts no label.
    const auto put = [&](const QString& label, QWidget* w, int col = 0, int span = 1) {
        if (!label.isEmpty())
            record->addWidget(new QLabel(label, this), row, col);
        record->addWidget(w, row, col + 1, 1, span);
    };
    put(QStringLiteral("Cliente :"), desclw, 0, 3);
    ++row;
    put(QStringLiteral("Codice Fiscale:"), codfiw);
    put(QStringLiteral("Partita IVA"), pivaw, 2);
    ++row;
    put(QStringLiteral("Indirizzo:"), indirw, 0, 3);
    ++row;
    put(QStringLiteral("C.A.P."), capw);
    put(QStringLiteral("Città"), cittaw, 2);
    ++row;
    put(QStringLiteral("Provincia"), provw);
    put(QStringLiteral("Gruppo "), naziow, 2);
    ++row;
    put(QString(), faxw);
    put(QStringLiteral("Agente"), Distriw, 2);
    ++row;
    put(QStringLiteral("Listino"), DBCombo3);
    put(QStringLiteral("Codice CEDI"), codclw, 2);
    ++row;
    put(QStringLiteral("Riferimento"), Riferw, 0, 3);
    ++row;
    put(QStringLiteral("Pagamento"), paymentTerms, 0, 3);
    // The row counter is advanced first, so the hidden box gets a row of its own.
    record->addWidget(cediw, ++row, 0);
    outer->addLayout(record);

    auto* tabs = new QTabWidget(this);
    outer->addWidget(tabs);

    // "Terminalino"
    auto* terminalTab = new QWidget(tabs);
    auto* terminalFrame = new QGroupBox(QStringLiteral("Tipo Terminalino"), terminalTab);
    auto* terminalGrid = new QGridLayout(terminalFrame);
    int i = 0;
    // Options fill columns of nine from the top: the tenth option (i = 9) lands in row 0 of column
    // 1.
    for (const auto& t : outlet::terminalOptions()) {
        QRadioButton* r = option(t.control, QString::fromUtf8(t.caption), terminalFrame);
        const QString code = QString::fromLatin1(t.code);
        connect(r, &QRadioButton::clicked, this, [this, code] { tipoTerminale_ = code; });
        terminals << r;
        terminalGrid->addWidget(r, i % 9, i / 9);
        ++i;
    }
    (new QVBoxLayout(terminalTab))->addWidget(terminalFrame);
    tabs->addTab(terminalTab, QStringLiteral("Terminalino"));

    // "Impostazioni"
    auto* settingsTab = new QWidget(tabs);
    auto* settingsGrid = new QGridLayout(settingsTab);
    const auto frame = [&](const QString& caption, std::initializer_list<QWidget*> items, int r, int c) {
        auto* g = new QGroupBox(caption, settingsTab);
        auto* l = new QHBoxLayout(g);
        for (QWidget* w : items) {
            // Each item is reparented to its group box so it draws inside the frame.
            w->setParent(g);
            l->addWidget(w);
        }
        settingsGrid->addWidget(g, r, c);
    };
    rarx = option("rarx", QStringLiteral("Rar"), settingsTab);
    testox = option("testox", QStringLiteral("Testo"), settingsTab);
    libe = option("libe", QStringLiteral("Libera"), settingsTab);
    clis = option("clis", QStringLiteral("Come Listino"), settingsTab);
    FtpI = option("FtpI", QStringLiteral("Interattivo"), settingsTab);
    FtpB = option("FtpB", QStringLiteral("Batch"), settingsTab);
    Option1 = option("Option1", QStringLiteral("Multi"), settingsTab);
    Option2 = option("Option2", QStringLiteral("Sing."), settingsTab);
    automa = option("automa", QStringLiteral("Automatico"), settingsTab);
    outlo = option("outlo", QStringLiteral("Outlook"), settingsTab);
    manu = option("manu", QStringLiteral("Manuale"), settingsTab);
    stant = new QCheckBox(QStringLiteral("Stampa art. non trovati Barcode/? "), settingsTab);
    stant->setObjectName(QStringLiteral("stant"));
    frame(QStringLiteral("Tipo File di Scarico"), {rarx, testox}, 0, 0);
    frame(QStringLiteral("Tipo Ricerca prodotti su ordine"), {clis, libe}, 0, 1);
    settingsGrid->addWidget(stant, 1, 0, 1, 2);
    frame(QStringLiteral("Tipo FTP"), {FtpI, FtpB}, 2, 0);
    frame(QStringLiteral("Tipo File Ordine"), {Option1, Option2}, 2, 1);
    frame(QStringLiteral("Invio ordine"), {automa, outlo, manu}, 3, 0);
    auto* mail = new QGroupBox(QStringLiteral("Posta Elettronica"), settingsTab);
    auto* mailGrid = new QGridLayout(mail);
    mailGrid->addWidget(new QLabel(QStringLiteral("Destinatari"), mail), 0, 0);
    mailGrid->addWidget(postadw, 0, 1);
    mailGrid->addWidget(tel1w, 1, 1);
    mailGrid->addWidget(tel2w, 2, 1);
    mailGrid->addWidget(new QLabel(QStringLiteral("Mittente"), mail), 3, 0);
    mailGrid->addWidget(postamw, 3, 1);
    mailGrid->addWidget(new QLabel(QStringLiteral("Server "), mail), 4, 0);
    mailGrid->addWidget(serverw, 4, 1);
    mailGrid->addWidget(new QLabel(QStringLiteral("Password"), mail), 5, 0);
    mailGrid->addWidget(passmw, 5, 1);
    settingsGrid->addWidget(mail, 3, 1, 2, 1);
    tabs->addTab(settingsTab, QStringLiteral("Impostazioni"));

    // Checking Testo here does not set tipoScarico_; Form_Load sets that from the running
    // settings.
    testox->setChecked(true);
    connect(rarx, &QRadioButton::clicked, this, [this] { tipoScarico_ = QStringLiteral("R"); });
    // Testo is stored as a single blank, Rar as "R".
    connect(testox, &QRadioButton::clicked, this, [this] { tipoScarico_ = QStringLiteral(" "); });
    connect(libe, &QRadioButton::clicked, this, [this] { modoRicerca_ = 1; });
    connect(clis, &QRadioButton::clicked, this, [this] { modoRicerca_ = 2; });
    connect(FtpI, &QRadioButton::clicked, this, [this] { modoFtp_ = 0; });
    connect(FtpB, &QRadioButton::clicked, this, [this] { modoFtp_ = 1; });
    // These two options only write the hidden cedi box; Command4 turns its text into a number.
    connect(Option1, &QRadioButton::clicked, this, [this] { cediw->setText(QStringLiteral("1")); });
    connect(Option2, &QRadioButton::clicked, this, [this] { cediw->setText(QStringLiteral("0")); });
    // activated fires on user choices only, not on the setCurrentIndex calls in anagr and azzera.
    connect(DBCombo3, qOverload<int>(&QComboBox::activated), this, &cli01::DBCombo3_Click);

    auto* buttons = new QHBoxLayout;
    Command4 = new QPushButton(QStringLiteral("Aggiorna dati Cliente"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command5 = new QPushButton(QStringLiteral("Sedi/Clienti"), this);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setToolTip(QStringLiteral("Gestione Sedi di Consegna"));
    Command6 = new QPushButton(QStringLiteral("Uscita Programma"), this);
    Command6->setObjectName(QStringLiteral("Command6"));
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    buttons->addWidget(Command6);
    outer->addLayout(buttons);
    connect(Command4, &QPushButton::clicked, this, &cli01::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &cli01::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &cli01::Command6_Click);
}

void cli01::Form_Load() {
    // Until the row says otherwise, the window starts from the settings the program runs with.
    auto& m = M();
    // The pending members reach M() again only after Command4 saves the row.
    tipoTerminale_ = m.tipo_terminale.str();
    tipoScarico_ = m.tipo_scarico.str();
    modoRicerca_ = m.modo_ricerca;
    modoFtp_ = m.modo_ftp;
    codListino_ = m.cod_listino.str();
    codPagamento_ = m.cod_pagamento;

    // The window always works on codcliente 1.
    m.cod_cliente = 1;
    QSqlDatabase db = database::open(m.percorso_dati);
    // The price lists fill the combo before the outlet's row names its own.
    Recordset lists = Recordset::query(db, QStringLiteral("SELECT * FROM listini ORDER BY codlis"));
    if (lists.isOpen()) {
        for (lists.moveFirst(); !lists.eof(); lists.moveNext())
            DBCombo3->addItem(conv::str(lists.value(QStringLiteral("dsclistino"))), lists.value(QStringLiteral("codlis")));
    }
    // No list is chosen until the row names one.
    DBCombo3->setCurrentIndex(-1);
    // A fresh database has no price lists to choose from (the price-list update adds the outlet's): the
    // code is then typed, two letters or digits, "33" for an agent.
    if (DBCombo3->count() == 0) {
        DBCombo3->setEditable(true);
        DBCombo3->setInsertPolicy(QComboBox::NoInsert);
        QLineEdit* code = DBCombo3->lineEdit();
        code->setMaxLength(2);
        // The validator admits up to two letters or digits, as the length limit does.
        code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,2}")), code));
        code->installEventFilter(this);
        DBCombo3->setToolTip(QStringLiteral("Nessun listino in archivio: scrivere il codice del listino (33 per gli agenti)"));
        connect(code, &QLineEdit::textEdited, this, [this](const QString& text) { codListino_ = FixedText<2>(text).str(); });
    }
    Recordset row = Recordset::query(db, QStringLiteral("SELECT * FROM clienti WHERE codcliente = ?"), {m.cod_cliente});
    // Without a row the boxes stay empty and the pending members keep the running settings.
    if (row.isOpen() && !row.isEmpty())
        anagr();
}

void cli01::select(QRadioButton* r) {
    // setChecked alone emits nothing, so clicked is emitted by hand to run the option's handler
    // and update its pending member.
    r->setChecked(true);
    emit r->clicked(true);
}

void cli01::anagr() {
    // azzera clears the boxes, the code is set back to 1, and chiaro removes any highlight.
    azzera();
    M().cod_cliente = 1;
    chiaro();

    QSqlDatabase db = database::open(M().percorso_dati);
    Recordset rs = Recordset::table(db, QStringLiteral("clienti"));
    rs.setIndex(QStringLiteral("primary"));
    // When the row is missing the window stays cleared.
    if (!rs.seek(M().cod_cliente))
        return;
    const auto field = [&](const char* name) { return rs.value(QString::fromLatin1(name)); };
    const auto fill = [&](const char* name, QLineEdit* e) {
        const QVariant v = field(name);
        // A box is set only when outlet::filled accepts the value, so other columns leave it as
        // azzera cleared it.
        if (outlet::filled(v))
            e->setText(conv::str(v));
    };

    desclw->setText(conv::str(field("dsccliente")));
    fill("indirizzo", indirw);
    fill("citta", cittaw);
    fill("codfis", codfiw);
    fill("nazione", naziow);
    fill("piva", pivaw);
    fill("cap", capw);
    fill("provincia", provw);
    fill("telefono1", tel1w);
    fill("telefono2", tel2w);
    fill("fax", faxw);

    if (outlet::filled(field("tiposcarico"))) {
        // Only the first character is kept; "R" checks Rar, and any other value leaves Testo
        // checked while tipoScarico_ keeps that character.
        tipoScarico_ = conv::str(field("tiposcarico")).left(1);
        if (tipoScarico_ == QLatin1String("R"))
            select(rarx);
    }
    if (outlet::filled(field("arro"))) {
        // Because select fires the handler, a stored 1 keeps modoRicerca_ at 1 while any other
        // value, say 0, becomes 2.
        modoRicerca_ = rounded16(field("arro"));
        select(modoRicerca_ == 1 ? libe : clis);
    }
    if (outlet::filled(field("cc"))) {
        // A negative result leaves no terminal option checked.
        const int t = outlet::terminalFor(conv::str(field("cc")));
        if (t >= 0)
            select(terminals[t]);
    }
    fill("codfat", codclw);
    fill("distri", Distriw);
    fill("postad", postadw);
    fill("postam", postamw);
    fill("server", serverw);
    // The password is kept in sorvel.ini; a password still in the row is shown until the save moves it.
    const QString password = outlet::mailPassword();
    if (!password.isEmpty())
        passmw->setText(password);
    else
        fill("passm", passmw);
    fill("riferi", Riferw);
    if (outlet::filled(field("bofa")))
        stant->setChecked(rounded16(field("bofa")) != 0);
    // Done even without a value: cedi 1 checks Multi, anything else checks Sing., and either one
    // writes the hidden box.
    select(rounded16(field("cedi")) == 1 ? Option1 : Option2);
    if (outlet::filled(field("iper"))) {
        modoFtp_ = rounded16(field("iper"));
        // Through the handler any non-zero value, say 3, becomes 1.
        select(modoFtp_ != 0 ? FtpB : FtpI);
    }
    if (outlet::filled(field("cash"))) {
        // Values outside 0 to 2 leave all three sending options unchecked.
        switch (rounded16(field("cash"))) {
        case 0: select(automa); break;
        case 1: select(outlo); break;
        case 2: select(manu); break;
        default: break;
        }
    }
    if (outlet::filled(field("listino"))) {
        codListino_ = FixedText<2>(conv::str(field("listino"))).str();
        Recordset lists = Recordset::table(db, QStringLiteral("listini"));
        // A code stored without its padding blank is the same list.
        if (lists.setIndex(QStringLiteral("codlis")) && (lists.seek(codListino_) || lists.seek(codListino_.trimmed())))
            DBCombo3->setCurrentIndex(DBCombo3->findData(lists.value(QStringLiteral("codlis"))));
        else if (DBCombo3->isEditable())
            DBCombo3->setEditText(codListino_.trimmed());
    }
    // A payment code of 0 keeps the pending code from the settings and shows no terms.
    const int16_t pagamento = rounded16(field("codpagamento"));
    if (pagamento != 0) {
        codPagamento_ = pagamento;
        Recordset terms = Recordset::table(db, QStringLiteral("tabsca"));
        if (terms.setIndex(QStringLiteral("tcod")) && terms.seek(codPagamento_) && outlet::filled(terms.value(QStringLiteral("tdsc"))))
            paymentTerms->setText(conv::str(terms.value(QStringLiteral("tdsc"))));
    }
}

void cli01::azzera() {
    for (QLineEdit* e : inputBoxes)
        e->clear();
    cediw->clear();
    DBCombo3->setCurrentIndex(-1);
    // Only Multi and Sing. are unchecked; the other option groups keep their state.
    clearOptions({Option1, Option2});
}

void cli01::chiaro() {
    for (QLineEdit* e : inputBoxes)
        grid::paintPlain(e);
    grid::paintPlain(DBCombo3);
}

bool cli01::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        chiaro();
        // The typed price-list code colours its combo, as a choice in the list does.
        grid::paintYellow(DBCombo3->isEditable() && watched == DBCombo3->lineEdit() ? DBCombo3 : qobject_cast<QWidget*>(watched));
    }
    return forms::Form::eventFilter(watched, event);
}

void cli01::DBCombo3_Click(int index) {
    chiaro();
    grid::paintYellow(DBCombo3);
    // The code is the first two characters of the chosen item's codlis.
    if (index >= 0)
        codListino_ = FixedText<2>(conv::str(DBCombo3->itemData(index)).left(2)).str();
}

void cli01::Command4_Click() {
    auto& m = M();
    // An empty description stops the save before anything is written.
    if (desclw->text().isEmpty()) {
        dialogs::critical(QStringLiteral("La descrizione del Cliente non puo essere blanks...."));
        return;
    }
    // The mail password goes to the settings file first: if that cannot be written, the row keeps its
    // old values rather than losing the password.
    if (!outlet::setMailPassword(passmw->text())) {
        dialogs::critical(QStringLiteral("Impossibile salvare la password di posta nel file delle impostazioni.\n%1")
                              .arg(settings::lastErrorText()));
        return;
    }

    QSqlDatabase db = database::open(m.percorso_dati);
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT * FROM clienti WHERE codcliente = ?"), {m.cod_cliente});
    if (!rs.isOpen()) {
        dialogs::critical(QStringLiteral("Impossibile salvare i dati del Cliente: %1").arg(rs.lastError()));
        return;
    }
    // An existing row is edited; otherwise a new one is added with codcliente set.
    if (rs.findFirst(QStringLiteral("codcliente = ?"), {m.cod_cliente})) {
        rs.edit();
    } else {
        rs.addNew();
        rs.setValue(QStringLiteral("codcliente"), m.cod_cliente);
    }
    const auto set = [&](const char* name, const QVariant& v) { rs.setValue(QString::fromLatin1(name), v); };
    set("dsccliente", desclw->text());
    set("codfis", codfiw->text());
    set("piva", pivaw->text());
    set("indirizzo", indirw->text());
    set("cap", capw->text());
    set("citta", cittaw->text());
    set("provincia", provw->text());
    set("nazione", naziow->text());
    set("telefono1", tel1w->text());
    set("telefono2", tel2w->text());
    set("fax", faxw->text());
    set("postad", postadw->text());
    set("server", serverw->text());
    set("postam", postamw->text());
    // The same text goes into the row and, after the update, into M(), so both agree.
    const QString terminale = FixedText<10>(outlet::blanksForNuls(tipoTerminale_)).str();
    set("cc", terminale);
    set("codpagamento", codPagamento_);
    set("passm", QVariant());
    // Reference, agent and CEDI code are written only when typed, so emptying a box keeps the old
    // value.
    if (!Riferw->text().isEmpty())
        set("riferi", Riferw->text());
    const QString listino = FixedText<2>(outlet::blanksForNuls(codListino_)).str();
    set("listino", listino);
    if (!Distriw->text().isEmpty())
        set("distri", Distriw->text());
    if (!codclw->text().isEmpty())
        set("codfat", codclw->text());
    // Start-up reads cedi as a number: no choice made means one file per order.
    set("cedi", cediw->text().isEmpty() ? 0 : cediw->text().toInt());
    set("arro", modoRicerca_);
    set("iper", modoFtp_);
    set("super", 0);
    set("superette", 0);
    // With neither Outlook nor Manuale checked, sending is stored as 0, Automatico.
    int cash = 0;
    if (outlo->isChecked())
        cash = 1;
    else if (manu->isChecked())
        cash = 2;
    set("cash", cash);
    set("bofa", stant->isChecked() ? 1 : 0);
    const QString scarico = FixedText<1>(outlet::blanksForNuls(tipoScarico_)).str();
    set("tiposcarico", scarico);
    // On failure M() keeps its values, though the password has already gone to the settings file.
    if (!rs.update()) {
        dialogs::critical(QStringLiteral("Impossibile salvare i dati del Cliente: %1").arg(rs.lastError()));
        return;
    }

    // The running settings follow the saved row only after the update succeeded.
    m.tipo_terminale = terminale;
    m.tipo_scarico = scarico;
    m.modo_ricerca = modoRicerca_;
    m.modo_ftp = modoFtp_;
    m.cod_listino = listino;
    m.cod_pagamento = codPagamento_;

    azzera();
    forms::unload(QStringLiteral("cli01"));
    // Main is unloaded and then shown again, not simply shown.
    forms::unload(QStringLiteral("Main"));
    forms::show(QStringLiteral("Main"));
}

void cli01::Command5_Click() {
    // Form_Load sets the code to 1, so this message appears only if another path has set it to 0.
    if (M().cod_cliente != 0)
        forms::show(QStringLiteral("sed02"));
    else
        dialogs::critical(QStringLiteral("ATTENZIONE !!! Occorre prima selezionare un Cliente ...."));
}

// Leaving here discards the pending members; neither M() nor the row changes.
void cli01::Command6_Click() { forms::unload(QStringLiteral("cli01")); }
