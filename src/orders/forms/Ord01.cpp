/*
 * Quick line entry window that writes lines into the order open in the editor (ord02). A code is
 * looked up in the mode the radio buttons choose, which fills the description, the unit and a
 * quantity of 1. carica sends code, quantity, unit, note and the looked-up article to
 * orders::quick::writeLine, refreshes the editor and empties the boxes. rigaScelta lets the
 * editor's grid hand over a line; rewrite_, shown_ and modeBefore_ make the next write rewrite
 * that line once and then restore the user's mode. The window unloads when the editor it follows
 * is destroyed, and Ord01b writes scanned codes at once.
 */
#include "orders/forms/Ord01.h"

#include "app/modulo1.h"
#include "orders/forms/ord02.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Ord01);
SORVEL_REGISTER_FORM(Ord01b);

namespace {

QSqlDatabase db() { return database::open(M().percorso_dati); }

const QString kNoOrder = QStringLiteral("ATTENZIONE !!!! Nessun ordine aperto in Gestione Ordini ...");
// Indexed by option number minus one, so Option1 gives CT and Option5 gives PD.
const char* const kUnits[5] = {"CT", "PZ", "FR", "BS", "PD"};

// Both the main Return key and the keypad Enter count.
bool isEnter(QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent*>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

}  // namespace

Ord01::Ord01() {
    setWindowTitle(QStringLiteral("Gestione Ordini"));
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    dispw = box("dispw");
    dispw->setReadOnly(true);
    codarw = box("codarw");
    codarw->setToolTip(QStringLiteral("Inserire codice articolo o codice Ean"));
    colliw = box("colliw");
    umw = box("umw");
    umw->setToolTip(QStringLiteral("Facendo doppio click si cambia unità di misura "));
    descrw = box("descrw");
    descrw->setReadOnly(true);
    descrw->setStyleSheet(QStringLiteral("QLineEdit { background-color: palette(button); color: blue; }"));
    Notew = box("Notew");

    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Inserire Codice Articolo e Quantità"), this);
    title->setObjectName(QStringLiteral("Label3"));
    outer->addWidget(title);

    auto* top = new QHBoxLayout;
    auto* frame = new QGroupBox(QStringLiteral("Inserimento"), this);
    vosk = new QRadioButton(QStringLiteral("Codice/Ean"), frame);
    vosk->setObjectName(QStringLiteral("vosk"));
    Bext = new QRadioButton(QStringLiteral("Nr.Riga"), frame);
    Bext->setObjectName(QStringLiteral("Bext"));
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(vosk);
    fl->addWidget(Bext);
    top->addWidget(frame);
    auto* state = new QVBoxLayout;
    state->addWidget(new QLabel(QStringLiteral("Stato"), this));
    state->addWidget(dispw);
    top->addLayout(state);
    outer->addLayout(top);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Codice/Ean/Riga"), this), 0, 0);
    grid->addWidget(codarw, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Quantità"), this), 0, 1);
    grid->addWidget(colliw, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("UM"), this), 0, 2);
    grid->addWidget(umw, 1, 2);
    grid->addWidget(descrw, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Note"), this), 3, 0);
    grid->addWidget(Notew, 4, 0, 1, 3);
    outer->addLayout(grid);

    auto* units = new QGroupBox(QStringLiteral("U.M."), this);
    auto* ul = new QHBoxLayout(units);
    const QString captions[5] = {QStringLiteral("Cartoni"), QStringLiteral("Pezzzi"), QStringLiteral("Forma"),
                                 QStringLiteral("Blister"), QStringLiteral("Pedana")};
    for (int i = 0; i < 5; ++i) {
        Option[i] = new QRadioButton(captions[i], units);
        Option[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        ul->addWidget(Option[i]);
        // The option number passed is 1-based, to match kUnits[option - 1].
        connect(Option[i], &QRadioButton::clicked, this, [this, i] { OptionClick(i + 1); });
    }
    DBCombo2 = new QComboBox(this);
    DBCombo2->setObjectName(QStringLiteral("DBCombo2"));
    DBCombo2->setEditable(true);
    DBCombo2->setInsertPolicy(QComboBox::NoInsert);
    ul->addWidget(DBCombo2);
    outer->addWidget(units);

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QString(), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    setTabOrder(codarw, colliw);
    connect(vosk, &QRadioButton::clicked, this, &Ord01::vosk_Click);
    connect(Bext, &QRadioButton::clicked, this, &Ord01::Bext_Click);
    connect(DBCombo2, qOverload<int>(&QComboBox::activated), this, &Ord01::DBCombo2_Click);
    connect(Command1, &QPushButton::clicked, this, &Ord01::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Ord01::Command2_Click);
    // Enter, focus and clicks on these widgets reach their handlers through eventFilter.
    for (QObject* o : {static_cast<QObject*>(codarw), static_cast<QObject*>(colliw), static_cast<QObject*>(umw),
                       static_cast<QObject*>(DBCombo2)})
        o->installEventFilter(this);
}

// The order comes from the open editor if there is one, or else from M().anno_ord and
// M().numero_ord.
void Ord01::Form_Load() {
    auto& m = M();
    ord02* ed = forms::find<ord02>();
    const orders::OrderKey key = ed ? ed->ordine() : orders::OrderKey{m.anno_ord, m.numero_ord};
    // With a last line of 12, riga_ord becomes 13. An order without lines leaves 0, and kMaxLine
    // caps the value.
    const int last = orders::lastLine(db(), key);
    // The number the next new line takes; a line handed over from the grid sets it afterwards.
    m.riga_ord = int16_t(last == 0 ? 0 : std::min(last + 1, int(orders::kMaxLine)));
    vosk->setChecked(true);
    dispw->setText(QStringLiteral("..."));
    DBCombo2->clear();
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT codice, descrizione FROM unita"));
    while (q.next())
        DBCombo2->addItem(q.value(1).toString(), q.value(0));
    DBCombo2->setEditText(QString());
    colliw->clear();
    followEditor(ed);
}

// A null editor, or the one already followed, is ignored. An earlier editor is disconnected, so
// its destruction no longer closes this window.
void Ord01::followEditor(ord02* ed) {
    if (!ed || ed == followed_)
        return;
    if (followed_)
        disconnect(followed_, nullptr, this, nullptr);
    followed_ = ed;
    // Entries belong to the order shown in the editor: when it closes, so does this window.
    const QString name = formName();
    // The form name is captured when connecting. The connection has this window as its context, so
    // it ends if this window goes first.
    connect(ed, &QObject::destroyed, this, [name] { forms::unload(name); });
}

// With tell set, a closed editor or one without a valid order gives the message and null. Without
// tell, the editor is returned as found, possibly null.
ord02* Ord01::editor(bool tell) {
    ord02* ed = forms::find<ord02>();
    if ((!ed || !ed->ordine().isValid()) && tell) {
        dialogs::critical(kNoOrder);
        return nullptr;
    }
    followEditor(ed);
    return ed;
}

// rewrite_ and riga_ord take the handed line's number. shown_ pairs the handed code with the
// article it resolves to in the handed mode, read against that line itself.
void Ord01::rigaScelta(const orders::StoredLine& riga) {
    rewrite_ = riga.bns;
    M().riga_ord = int16_t(riga.bns);
    imports::ArticleLookup lookup(db());
    const orders::quick::HandedLine h = orders::quick::handedLine(lookup, riga.line);
    shown_ = orders::quick::Shown{h.code, orders::quick::codeFor(lookup, h.code, h.mode, &riga.line)};
    // Only the first of consecutive hand-overs saves the mode, so the restore after the write
    // returns to the user's own choice.
    if (!modeBefore_)
        modeBefore_ = ModeShown{mode(), dispw->text()};
    setMode(h.mode);
    codarw->setText(h.code);
    colliw->setText(h.quantity);
    descrw->setText(h.description);
    umw->setText(h.unit);
    Notew->setText(h.note);
}

std::optional<orders::OrderLine> Ord01::handed() {
    // Nothing is handed over when rewrite_ is 0 or the editor is gone. Otherwise the line is read
    // again from the order as it is stored now.
    ord02* ed = rewrite_ > 0 ? forms::find<ord02>() : nullptr;
    if (!ed)
        return std::nullopt;
    const std::optional<orders::StoredLine> stored = orders::readLine(db(), ed->ordine(), rewrite_);
    return stored ? std::optional(stored->line) : std::nullopt;
}

// When already in mode m, the caption is left as it is. setChecked emits no clicked signal, so
// vosk_Click and Bext_Click do not run and modeBefore_ survives.
void Ord01::setMode(orders::quick::Mode m) {
    if (mode() == m)
        return;
    (m == orders::quick::Mode::NrRiga ? Bext : vosk)->setChecked(true);
    dispw->setText(orders::quick::modeName(m));
}

orders::quick::Mode Ord01::mode() const {
    // Any state other than Nr.Riga checked, including neither option checked, reads codes as code
    // or EAN.
    return Bext->isChecked() ? orders::quick::Mode::NrRiga : orders::quick::Mode::CodiceEan;
}

// Removes the yellow highlight from the code and quantity boxes; callers paint one of them yellow
// again afterwards.
void Ord01::chiaro() {
    grid::paintPlain(codarw);
    grid::paintPlain(colliw);
}

// Choosing a mode by hand drops the saved mode, so a later write keeps this choice.
void Ord01::vosk_Click() {
    modeBefore_.reset();
    dispw->setText(orders::quick::modeName(orders::quick::Mode::CodiceEan));
}

void Ord01::Bext_Click() {
    modeBefore_.reset();
    dispw->setText(orders::quick::modeName(orders::quick::Mode::NrRiga));
}

// An empty code box returns Empty with no message. The handed-over line, if any, is passed so that
// its code still names its own article.
Ord01::Lookup Ord01::lookUpCode(EmptyCode empty, orders::quick::Reading reading) {
    const QString text = codarw->text();
    if (text.isEmpty())
        return Lookup::Empty;
    imports::ArticleLookup lookup(db());
    const std::optional<orders::OrderLine> line = handed();
    const orders::quick::Code code = orders::quick::codeFor(lookup, text, mode(), line ? &*line : nullptr, reading);
    if (code.eanMissing) {
        if (empty == EmptyCode::BeforeMessage) {
            codarw->clear();
            // Repainting now shows the emptied box while the modal message is up.
            codarw->repaint();
            codarw->setFocus();
        }
        dialogs::critical(orders::quick::kArticleMissing);
        if (empty == EmptyCode::AfterMessage)
            codarw->clear();
        return Lookup::EanMissing;
    }
    // A code that resolves but names no article in the master leaves the boxes as they were.
    const auto article = lookup.article(code.codart);
    if (!article) {
        dialogs::critical(orders::quick::kArticleMissing);
        return Lookup::ArticleMissing;
    }
    descrw->setText(article->desart);
    umw->setText(article->umart);
    colliw->setText(QStringLiteral("1"));
    // Recording the text together with its code lets a write of the same text take this article.
    shown_ = orders::quick::Shown{text, code};
    return Lookup::Found;
}

// Only a found article moves the cursor on to the quantity, which is selected so it can be typed
// over.
void Ord01::codarw_KeyPress() {
    if (lookUpCode(EmptyCode::AfterMessage) == Lookup::Found) {
        colliw->setFocus();
        colliw->selectAll();
    }
}

// The cursor goes back to the code box whatever the outcome of the write.
void Ord01::colliw_KeyPress() {
    carica();
    codarw->setFocus();
}

void Ord01::colliw_Click() {
    chiaro();
    grid::paintYellow(colliw);
    // A short code is the article number here, whatever the mode; the write then takes the article shown.
    lookUpCode(EmptyCode::Never, orders::quick::Reading::QuantityClick);
}

// Toggles between CT and PZ; any other text becomes CT.
void Ord01::umw_DblClick() {
    umw->setText(umw->text() == QStringLiteral("CT") ? QStringLiteral("PZ") : QStringLiteral("CT"));
}

// Choosing a unit option writes the line at once with that unit.
void Ord01::OptionClick(int option) {
    umw->setText(QString::fromLatin1(kUnits[option - 1]));
    carica();
    codarw->setFocus();
}

void Ord01::DBCombo2_Click(int index) { umw->setText(DBCombo2->itemData(index).toString()); }

void Ord01::DBCombo2_KeyPress() {
    carica();
    codarw->setFocus();
}

void Ord01::Command1_Click() { carica(); }
void Ord01::Command2_Click() { forms::unload(formName()); }

// Auto-exclusivity is switched off around setChecked(false), because a checked exclusive radio
// button cannot be unchecked on its own.
void Ord01::clearUnitChoice() {
    for (QRadioButton* o : Option) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

// Does nothing when the code box is empty. Without an open order, editor(true) shows its message
// and nothing is written.
void Ord01::carica() {
    using orders::quick::Outcome;
    auto& m = M();
    if (codarw->text().isEmpty())
        return;
    ord02* ed = editor(true);
    if (!ed)
        return;
    orders::quick::Entry e;
    e.code = codarw->text();
    e.quantity = colliw->text();
    e.unit = umw->text();
    e.note = Notew->text();
    e.mode = mode();
    e.shown = shown_;
    const orders::quick::Result r = orders::quick::writeLine(db(), ed->ordine(), e, rewrite_);
    switch (r.outcome) {
    case Outcome::NothingToDo:
        return;
    case Outcome::ArticleMissing:
        dialogs::critical(r.message);
        // A missing article also empties the quantity; the other refusals keep every box for
        // correction.
        colliw->clear();
        return;
    case Outcome::NoUnit:
    case Outcome::EanMissing:
    case Outcome::OtherArticle:
    case Outcome::ZeroQuantity:
    case Outcome::QuantityTooLarge:
    case Outcome::Failed:
        dialogs::critical(r.message);
        return;
    case Outcome::Written:
        break;
    }
    // The handed-over line has been written again: later writes add lines, their codes read in the mode
    // the user had.
    rewrite_ = 0;
    shown_.reset();
    if (modeBefore_) {
        setMode(modeBefore_->mode);
        dispw->setText(modeBefore_->caption);
        modeBefore_.reset();
    }
    for (QLineEdit* b : {codarw, colliw, descrw, umw, Notew})
        b->clear();
    DBCombo2->setEditText(QString());
    clearUnitChoice();
    m.prima_riga = int16_t(orders::quick::pageStart(r.bns));
    ed->caltot();
    ed->vedo();
    m.riga_ord = int16_t(std::min(r.bns + 1, int(orders::kMaxLine)));
    chiaro();
}

// Enter is consumed, so the boxes do nothing more with it. Focus and mouse events repaint the
// highlight, and on the quantity box a click also runs the look-up; these events still fall
// through to forms::Form.
bool Ord01::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == codarw) {
        if (isEnter(event)) {
            codarw_KeyPress();
            return true;
        }
        if (t == QEvent::FocusIn || t == QEvent::MouseButtonPress) {
            chiaro();
            grid::paintYellow(codarw);
        }
    } else if (watched == colliw) {
        if (isEnter(event)) {
            colliw_KeyPress();
            return true;
        }
        if (t == QEvent::FocusIn) {
            colliw->selectAll();
            chiaro();
            grid::paintYellow(colliw);
        } else if (t == QEvent::MouseButtonPress) {
            colliw_Click();
        }
    } else if (watched == umw && t == QEvent::MouseButtonDblClick) {
        // The double click is consumed after toggling the unit, so the box does not also act on
        // it.
        umw_DblClick();
        return true;
    } else if (watched == DBCombo2 && isEnter(event)) {
        DBCombo2_KeyPress();
        return true;
    }
    return forms::Form::eventFilter(watched, event);
}

// ---- Ord01b --------------------------------------------------------------------------------------

Ord01b::Ord01b() = default;

// In Nr.Riga mode the base behaviour applies; otherwise an empty code box is ignored.
void Ord01b::codarw_KeyPress() {
    if (mode() == orders::quick::Mode::NrRiga) {
        Ord01::codarw_KeyPress();
        return;
    }
    if (codarw->text().isEmpty())
        return;
    // Scanned codes follow one another: the line goes in at once and the code box is ready again.
    if (lookUpCode(EmptyCode::BeforeMessage) == Lookup::Found) {
        colliw->setFocus();
        colliw->selectAll();
        // The look-up has set the quantity to 1, so each scan writes a quantity of 1.
        carica();
    }
    // Focus returns to the code box even when the look-up failed, ready for the next scan.
    codarw->setFocus();
}
