/*
 * Edits one delivery site of the current customer in the sedi table. Form_Load reads cod_cliente
 * and cod_sede from the shared M() state. A nonzero cod_sede loads that site; zero asks for the
 * next free code for a new one. Either way the code is frozen in codSede_. creo checks the boxes
 * in a fixed order and saves through sites::save, and both buttons close the card and show the
 * sed02 list. The event filter lights the active box yellow and moves focus on Enter.
 */
#include "settings/forms/sed01.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "settings/outlet.h"
#include "settings/sites.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

SORVEL_REGISTER_FORM(sed01);

QLineEdit* sed01::box(const char* name, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    // A length of 0 leaves Qt's default limit in place.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

sed01::sed01() {
    setWindowTitle(QStringLiteral("Visualizza/Modifica  Sedi di Consegna"));
    codcliw = box("codcliw", 0);
    desclw = box("desclw", 0);
    // These two boxes show the customer and are greyed to set them apart from the site's own
    // boxes.
    for (QLineEdit* grey : {codcliw, desclw})
        grey->setStyleSheet(QStringLiteral("background-color: lightgray;"));
    codsedw = box("codsedw", 6);
    codsedw->setAlignment(Qt::AlignCenter);
    codsedw->setStyleSheet(QStringLiteral("color: red;"));
    desedew = box("desedew", 45);
    desede2w = box("desede2w", 45);
    indirw = box("indirw", 45);
    capw = box("capw", 5);
    cittaw = box("cittaw", 20);
    provw = box("provw", 2);
    tel1w = box("tel1w", 16);
    tel2w = box("tel2w", 16);
    faxw = box("faxw", 16);
    ricw = box("ricw", 4);
    ricw->setAlignment(Qt::AlignRight);
    codclicliw = box("codclicliw", 6);
    sgirosw = box("sgirosw", 4);
    Notew = new QPlainTextEdit(this);
    Notew->setObjectName(QStringLiteral("Notew"));
    Notew->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Notew->setTabChangesFocus(true);
    DBCombo1 = new QComboBox(this);
    DBCombo1->setObjectName(QStringLiteral("DBCombo1"));

    auto* outer = new QVBoxLayout(this);
    const auto frame = [&](const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        outer->addWidget(g);
        return new QGridLayout(g);
    };
    QGridLayout* cliente = frame(QStringLiteral("Cliente"));
    cliente->addWidget(codcliw, 0, 0);
    cliente->addWidget(desclw, 0, 1);
    cliente->setColumnStretch(1, 1);

    QGridLayout* sede = frame(QStringLiteral("Sede di consegna"));
    sede->addWidget(codsedw, 0, 0);
    sede->addWidget(desedew, 0, 1);
    sede->addWidget(desede2w, 1, 1);
    sede->addWidget(new QLabel(QStringLiteral("Seq.Giro"), this), 0, 2);
    sede->addWidget(sgirosw, 0, 3);
    sede->addWidget(new QLabel(QStringLiteral("Agente"), this), 1, 2);
    sede->addWidget(DBCombo1, 1, 3);
    sede->setColumnStretch(1, 1);

    frame(QStringLiteral("Indirizzo"))->addWidget(indirw, 0, 0);

    QGridLayout* place = frame(QStringLiteral("CAP/Località/Provincia"));
    place->addWidget(capw, 0, 0);
    place->addWidget(cittaw, 0, 1);
    place->addWidget(provw, 0, 2);

    QGridLayout* phones = frame(QStringLiteral("Telefoni:"));
    phones->addWidget(new QLabel(QStringLiteral("1° Numero"), this), 0, 0);
    phones->addWidget(tel1w, 0, 1);
    phones->addWidget(new QLabel(QStringLiteral("2° Numero"), this), 0, 2);
    phones->addWidget(tel2w, 0, 3);
    phones->addWidget(new QLabel(QStringLiteral("TeleFax"), this), 0, 4);
    phones->addWidget(faxw, 0, 5);

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("% Lis +/-"), this));
    numbers->addWidget(ricw);
    numbers->addWidget(new QLabel(QStringLiteral("Codice Cedi"), this));
    numbers->addWidget(codclicliw);
    numbers->addStretch(1);
    outer->addLayout(numbers);

    frame(QStringLiteral("Note"))->addWidget(Notew, 0, 0);

    auto* buttons = new QHBoxLayout;
    saveButton = new QPushButton(QStringLiteral("Registra"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setToolTip(QStringLiteral("Registra dati inseriti"));
    exitButton = new QPushButton(QStringLiteral("Uscita"), this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setToolTip(QStringLiteral("Uscita Programma"));
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);
    outer->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, &sed01::saveButton_Click);
    connect(exitButton, &QPushButton::clicked, this, &sed01::exitButton_Click);

    // chiaro resets plainBoxes. enterNext sets the Enter order, from the code box through the
    // notes to the save button. lightOnFocus and lightOnClick list the controls the filter paints
    // yellow on focus or on a mouse press.
    plainBoxes = {indirw, capw, cittaw, provw, desedew, tel1w, tel2w, faxw, Notew};
    enterNext = {{codsedw, DBCombo1}, {DBCombo1, desedew}, {desedew, indirw}, {indirw, capw},   {capw, cittaw},
                 {cittaw, provw},     {provw, tel1w},      {tel1w, tel2w},    {tel2w, faxw},    {faxw, Notew},
                 {Notew, saveButton}};
    lightOnFocus = {DBCombo1, desedew, indirw, capw, cittaw, provw, tel1w, tel2w, faxw, Notew};
    lightOnClick = {DBCombo1, indirw, capw, cittaw, provw, tel1w, tel2w, faxw, Notew, desclw};
    for (QObject* o : {static_cast<QObject*>(codsedw), static_cast<QObject*>(DBCombo1), static_cast<QObject*>(desedew),
                       static_cast<QObject*>(indirw), static_cast<QObject*>(capw), static_cast<QObject*>(cittaw),
                       static_cast<QObject*>(provw), static_cast<QObject*>(tel1w), static_cast<QObject*>(tel2w),
                       static_cast<QObject*>(faxw), static_cast<QObject*>(Notew), static_cast<QObject*>(desclw),
                       static_cast<QObject*>(saveButton)})
        o->installEventFilter(this);
    // Mouse presses on a plain text edit arrive at its viewport, so the viewport is watched too
    // and mapped back to Notew in the filter.
    Notew->viewport()->installEventFilter(this);
}

// Returns the text of a line edit or plain text edit, and an empty string for any other widget.
QString sed01::text(QWidget* w) const {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* n = qobject_cast<QPlainTextEdit*>(w))
        return n->toPlainText();
    return {};
}

void sed01::Form_Load() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    // A nonzero cod_sede is an existing site chosen in the list; zero means a new site.
    if (m.cod_sede != 0) {
        Recordset rs = Recordset::query(
            db, QStringLiteral("SELECT * FROM sedi WHERE codcliente = ? AND codsede = ? ORDER BY codsede"), {m.cod_cliente, m.cod_sede});
        // When no row matches, the boxes stay empty and only the markup default below applies.
        if (rs.isOpen() && !rs.isEmpty()) {
            rs.moveFirst();
            const auto fill = [&](const char* field, QWidget* w) {
                const QString v = conv::str(rs.value(QString::fromLatin1(field)));
                if (auto* e = qobject_cast<QLineEdit*>(w))
                    e->setText(v);
                else if (auto* n = qobject_cast<QPlainTextEdit*>(w))
                    n->setPlainText(v);
            };
            fill("dscsede", desedew);
            fill("indirizzo", indirw);
            fill("cap", capw);
            fill("citta", cittaw);
            fill("provincia", provw);
            fill("telefono1", tel1w);
            fill("telefono2", tel2w);
            fill("fax", faxw);
            fill("note", Notew);
            fill("codfat", codclicliw);
            fill("ric", ricw);
        }
        // The markup is rounded half to even into ricarico, so "12.5" gives 12. A text that rounds
        // to 0, such as "0" or "0.4", is replaced by 10 in both ricarico and the box.
        if (ricw->text().isEmpty())
            ricw->setText(QStringLiteral("10"));
        m.ricarico = conv::toInt16(double(conv::roundHalfEven(conv::val(ricw->text()))));
        if (m.ricarico == 0) {
            m.ricarico = 10;
            ricw->setText(QStringLiteral("10"));
        }
    } else {
        // The next code comes back 64-bit. If it does not fit cod_sede, the card still opens with
        // code 0 shown, and creo refuses to save.
        const int64_t next = sites::nextCode(db, m.cod_cliente);
        if (next > std::numeric_limits<decltype(m.cod_sede)>::max()) {
            codeTooLarge_ = true;
        } else {
            m.cod_sede = decltype(m.cod_sede)(next);
        }
    }
    // Frozen here because the list behind the card can change cod_sede while the card is open;
    // every save writes to this code.
    codSede_ = m.cod_sede;
    desclw->setText(outlet::blanksForNuls(m.desc_cliente.str()));
    codcliw->setText(QString::number(m.cod_cliente));
    codsedw->setText(QString::number(m.cod_sede));
}

void sed01::chiaro() {
    for (QWidget* w : plainBoxes)
        grid::paintPlain(w);
}

bool sed01::creo() {
    auto& m = M();
    // Checks stop at the first failure, in this order: customer name, site name, code overflow,
    // then the numeric fields. Each failure except the overflow lights the box to correct.
    if (desclw->text().isEmpty()) {
        dialogs::critical(QStringLiteral("Il campo Cliente deve essere inserito !!!"));
        chiaro();
        grid::paintYellow(desclw);
        return false;
    }
    if (desedew->text().isEmpty()) {
        dialogs::critical(QStringLiteral("Il campo Sede deve essere inserito !!!"));
        chiaro();
        grid::paintYellow(desedew);
        return false;
    }
    if (codeTooLarge_) {
        dialogs::critical(QStringLiteral("Impossibile inserire una nuova Sede: e' stato raggiunto il codice Sede massimo !!!"));
        return false;
    }
    // Empty numeric boxes get their defaults, 0 for the Cedi code and 10 for the markup, before
    // the numbers are checked.
    if (codclicliw->text().isEmpty())
        codclicliw->setText(QStringLiteral("0"));
    if (ricw->text().isEmpty())
        ricw->setText(QStringLiteral("10"));

    sites::Card card;
    card.dscsede = desedew->text();
    card.indirizzo = indirw->text();
    card.cap = capw->text();
    card.citta = cittaw->text();
    card.provincia = provw->text();
    card.telefono1 = tel1w->text();
    card.telefono2 = tel2w->text();
    card.fax = faxw->text();
    card.note = Notew->toPlainText();
    card.ric = ricw->text();
    card.codfat = codclicliw->text();
    // checkNumbers returns an empty string when the numbers are accepted, otherwise the message to
    // show.
    const QString bad = sites::checkNumbers(card);
    if (!bad.isEmpty()) {
        dialogs::critical(bad);
        chiaro();
        // When the markup parses, the Cedi code box is lit and focused; otherwise the markup box
        // is.
        QLineEdit* at = sites::parseMarkup(card.ric) ? codclicliw : ricw;
        grid::paintYellow(at);
        at->setFocus();
        return false;
    }
    QString error;
    // Writes under codSede_ rather than the live cod_sede, with the customer from M(). On failure
    // the error text from the save is shown.
    if (!sites::save(database::open(m.percorso_dati), m.cod_cliente, codSede_, card, &error)) {
        dialogs::critical(QStringLiteral("Impossibile registrare la Sede: %1").arg(error));
        return false;
    }
    return true;
}

// Only a successful save closes the card and shows the list again; after a failed one the card
// stays open.
void sed01::saveButton_Click() {
    if (!creo())
        return;
    forms::unload(QStringLiteral("sed01"));
    forms::show(QStringLiteral("sed02"));
}

// Leaves without saving, so unsaved changes are dropped.
void sed01::exitButton_Click() {
    forms::unload(QStringLiteral("sed01"));
    forms::show(QStringLiteral("sed02"));
}

bool sed01::eventFilter(QObject* watched, QEvent* event) {
    // Events from Notew's viewport are handled as if they came from Notew itself.
    QObject* target = watched == Notew->viewport() ? Notew : watched;
    switch (event->type()) {
    case QEvent::FocusIn:
        // chiaro clears the boxes in plainBoxes before the target is painted.
        if (lightOnFocus.contains(target)) {
            chiaro();
            grid::paintYellow(qobject_cast<QWidget*>(target));
        }
        break;
    case QEvent::MouseButtonPress:
        if (lightOnClick.contains(target)) {
            chiaro();
            grid::paintYellow(qobject_cast<QWidget*>(target));
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true swallows the key, so Enter in Notew moves to the save button instead of
        // adding a line.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (target == saveButton) {
                // Enter on the save button saves and keeps the card open.
                creo();
                return true;
            }
            // QHash::value gives a null pointer for controls with no successor, and those receive
            // the key as usual.
            if (QWidget* next = enterNext.value(target)) {
                next->setFocus();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return forms::Form::eventFilter(watched, event);
}
