#include "app/forms/Main.h"
#include "fixture.h"
#include "orders/forms/Ord01.h"
#include "orders/forms/ord02.h"
#include "orders/quickentry.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

using namespace ordtest;
using orders::quick::Mode;

namespace {

// Articles: 100 (EAN 8001234567890, CT, 6 per package, 1.50), 12345678 (in-store barcode), 800123456,
// 12345, 700 (offer 0.99), 800 (no main EAN, a codean EAN), 900 (no unit), 123 and short EAN keys.
struct Env : ordtest::DataFolder {
    Env() {
        art(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8001234567890"), QStringLiteral("CT"), 6, 1.5);
        art(12345678, QStringLiteral("CAFFE"), QStringLiteral("8000000000011"), QStringLiteral("PZ"), 1, 3);
        art(123456789, QStringLiteral("TE"), QStringLiteral("8000000000012"), QStringLiteral("PZ"), 1, 3);
        art(800123456, QStringLiteral("RISO"), QStringLiteral("8000000000013"), QStringLiteral("PZ"), 1, 3);
        art(12345, QStringLiteral("PASTA"), QStringLiteral("8000000000014"), QStringLiteral("CT"), 10, 0.8);
        art(700, QStringLiteral("OFFERTA"), QStringLiteral("8000000000700"), QStringLiteral("CT"), 2, 1.2, 0.99);
        art(800, QStringLiteral("SENZA EAN"), QStringLiteral("0000000000000"), QStringLiteral("PZ"), 1, 2);
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('8000000000800', 800, '1')"));
        art(900, QStringLiteral("SENZA UNITA"), QStringLiteral("8000000000900"), QString(), 1, 2);
        art(123, QStringLiteral("SALE"), QStringLiteral("8000000000123"), QStringLiteral("PZ"), 1, 0.5);
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000080012345', 12345, '1')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000000012345', 123, '1')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000999999999', 123, '1')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0099999999999', 100, '1')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('8009999999999', 4444, '1')"));
        exec(QStringLiteral("INSERT INTO unita (codice, descrizione) VALUES ('FR', 'FORMA'), ('PD', 'PEDANA')"));
        header(thisYear(), 3);
    }
    static void art(int codart, const QString& desart, const QString& ean, const QString& um, double imb, double prezzo,
                    double przoff = 0) {
        exec(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art, desgru, umart, imbart, przart, ivart, tipges, przoff) "
                            "VALUES (?, ?, ?, 'GRUPPO', ?, ?, ?, 10, 'M', ?)"),
             {codart, desart, ean, um, imb, prezzo, przoff});
        if (ean != QStringLiteral("0000000000000"))
            exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '1')"), {ean, codart});
    }
};

template <class W>
void enter(W* w, const char* name) {
    QWidget* b = w->template findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::keyClick(b, Qt::Key_Return);
    QApplication::processEvents();
}

template <class W>
void setText(W* w, const char* name, const QString& text) {
    QLineEdit* b = box(w, name);
    ASSERT_NE(b, nullptr);
    b->setText(text);
}

struct Written {
    int bns;
    int articoli;
    QString unitam, eanrig, descrizione, note;
    double imballo, prezzo, quantita, colli, totrig;
    int iva;
};

std::optional<Written> lineOf(int numero, int bns) {
    QSqlQuery q = database::select(db(),
                                   QStringLiteral("SELECT bns, articoli, unitam, eanrig, descrizione, note, imballo, prezzo, "
                                                  "quantita, colli, totrig, iva FROM movimenti WHERE bannoc = ? AND bnumer = ? "
                                                  "AND bns = ?"),
                                   {thisYear(), numero, bns});
    if (!q.next())
        return std::nullopt;
    return Written{q.value(0).toInt(),     q.value(1).toInt(),     q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toString(),  q.value(5).toString(),  q.value(6).toDouble(), q.value(7).toDouble(),
                   q.value(8).toDouble(),  q.value(9).toDouble(),  q.value(10).toDouble(), q.value(11).toInt()};
}

// Clicks line bns's EAN in the editor's grid: quick entry gets the line to write again. Null when the
// window did not take it.
Ord01* handOver(ord02* ed, int bns) {
    clickCell(ed, bns, 3);
    Ord01* w = forms::find<Ord01>();
    return w && w->rigaDaRiscrivere() == bns ? w : nullptr;
}

// How a handed-over line is written back: Enter in the quantity box, "Conferma", the option of the line's
// own unit, Enter with the note changed, the option of another unit (pieces for a line of packages,
// packages for any other), Enter in the quantity box after choosing the other mode ("Codice/Ean" for a
// line handed over by its number, "Nr.Riga" for one handed over by its EAN); or only looked up again:
// Enter in the code box, a click in the quantity box.
enum class Gesture { Enter, Conferma, OwnUnit, NoteChanged, OtherUnit, OtherMode, CodeEnter, QuantityClick };
const QString kChangedNote = QStringLiteral("CONSEGNA MARTEDI");

const char* otherUnit(const QString& unit) { return unit == QStringLiteral("CT") ? "PZ" : "CT"; }

// The option of unit u: sets the unit and writes the line.
void chooseUnit(Ord01* w, const QString& u) {
    const QStringList options{QStringLiteral("CT"), QStringLiteral("PZ"), QStringLiteral("FR"), QStringLiteral("BS"), QStringLiteral("PD")};
    ASSERT_TRUE(options.contains(u)) << u.toStdString();
    w->findChild<QRadioButton*>(QStringLiteral("Option%1").arg(options.indexOf(u) + 1))->click();
    QApplication::processEvents();
}

void chooseMode(Ord01* w, Mode m) {
    w->findChild<QRadioButton*>(m == Mode::NrRiga ? QStringLiteral("Bext") : QStringLiteral("vosk"))->click();
}

void clickQuantity(Ord01* w) {
    QTest::mouseClick(box(w, "colliw"), Qt::LeftButton);
    QApplication::processEvents();
}

void act(Ord01* w, Gesture g, const QString& unit) {
    switch (g) {
    case Gesture::Enter:
        enter(w, "colliw");
        break;
    case Gesture::Conferma:
        click(w, "Command1");
        break;
    case Gesture::OwnUnit:
        // A line of no unit has no option of its own: Enter in the unit list writes it as it is.
        if (unit.isEmpty())
            enter(w, "DBCombo2");
        else
            chooseUnit(w, unit);
        break;
    case Gesture::NoteChanged:
        setText(w, "Notew", kChangedNote);
        enter(w, "colliw");
        break;
    case Gesture::OtherUnit:
        chooseUnit(w, QString::fromLatin1(otherUnit(unit)));
        break;
    case Gesture::OtherMode:
        chooseMode(w, w->findChild<QRadioButton*>(QStringLiteral("Bext"))->isChecked() ? Mode::CodiceEan : Mode::NrRiga);
        enter(w, "colliw");
        break;
    case Gesture::CodeEnter:
        enter(w, "codarw");
        break;
    case Gesture::QuantityClick:
        clickQuantity(w);
        break;
    }
}

int lineCount(int numero) {
    return value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bannoc = ? AND bnumer = ?"), {thisYear(), numero}).toInt();
}

}  // namespace

TEST(QuickEntryCodes, CodeBoxRulesByMode) {
    Env s;
    imports::ArticleLookup lookup(db());
    struct Case {
        const char* text;
        Mode mode;
        qint64 codart;
        const char* key;  // "" when the code carries the number
        bool missing;
    };
    const Case cases[] = {
        {"8001234567890", Mode::CodiceEan, 100, "8001234567890", false},
        {"80012345", Mode::CodiceEan, 12345, "0000080012345", false},
        {"12345", Mode::CodiceEan, 123, "0000000012345", false},
        {"12345", Mode::NrRiga, 12345, "", false},
        {"2012345678", Mode::CodiceEan, 12345678, "", false},
        {"20123456789", Mode::CodiceEan, 123456789, "", false},
        {"0080012345678", Mode::CodiceEan, 800123456, "", false},
        {"999999999", Mode::CodiceEan, 123, "0000999999999", false},
        {"99999999999", Mode::CodiceEan, 100, "0099999999999", false},
        {"80012345678901", Mode::CodiceEan, 0, "8001234567890", false},
        {"4711", Mode::CodiceEan, 0, "0000000004711", true},
        {"abc", Mode::NrRiga, 0, "", false},
    };
    for (const Case& c : cases) {
        const auto code = orders::quick::codeOf(lookup, QString::fromLatin1(c.text), c.mode);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(code.eanKey, QString::fromLatin1(c.key));
        EXPECT_EQ(code.eanMissing, c.missing);
        if (!c.missing && QByteArray(c.text) != "80012345678901") {
            EXPECT_EQ(code.codart, c.codart);
        }
    }
    // Quantities: leading number, halves to even; letters read 0; nothing past 32 bits.
    EXPECT_EQ(orders::quick::quantityOf(QStringLiteral("2.5")), 2);
    EXPECT_EQ(orders::quick::quantityOf(QStringLiteral("3.5")), 4);
    EXPECT_EQ(orders::quick::quantityOf(QStringLiteral("abc")), 0);
    EXPECT_EQ(orders::quick::quantityOf(QStringLiteral("7 pezzi")), 7);
    EXPECT_FALSE(orders::quick::quantityOf(QStringLiteral("99999999999")).has_value());
    EXPECT_EQ(orders::quick::pageStart(18), 0);
    EXPECT_EQ(orders::quick::pageStart(19), 19);
    EXPECT_EQ(orders::quick::pageStart(40), 38);
}

TEST(QuickEntry, EanLookUpFillsTheBoxesAndTheLineIsWrittenAfterTheLast) {
    Env s;
    for (int n = 1; n <= 7; ++n)
        line(thisYear(), 3, {.bns = n});
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    Ord01* w = forms::show<Ord01>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(M().riga_ord, 8);
    EXPECT_EQ(box(w, "dispw")->text(), QStringLiteral("..."));
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("vosk"))->isChecked());

    setText(w, "codarw", QStringLiteral("8001234567890"));
    enter(w, "codarw");
    EXPECT_EQ(box(w, "descrw")->text(), QStringLiteral("ZUCCHERO"));
    EXPECT_EQ(box(w, "umw")->text(), QStringLiteral("CT"));
    EXPECT_EQ(box(w, "colliw")->text(), QStringLiteral("1"));
    EXPECT_EQ(w->focusWidget(), box(w, "colliw"));

    setText(w, "colliw", QStringLiteral("2"));
    setText(w, "Notew", QStringLiteral("urgente"));
    enter(w, "colliw");
    const auto l = lineOf(3, 8);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->articoli, 100);
    EXPECT_EQ(l->unitam, QStringLiteral("CT"));
    EXPECT_EQ(l->eanrig, QStringLiteral("8001234567890"));
    EXPECT_EQ(l->descrizione, QStringLiteral("ZUCCHERO"));
    EXPECT_EQ(l->note, QStringLiteral("urgente"));
    EXPECT_DOUBLE_EQ(l->imballo, 6);
    EXPECT_DOUBLE_EQ(l->prezzo, 1.5);
    EXPECT_DOUBLE_EQ(l->quantita, 2);
    EXPECT_DOUBLE_EQ(l->colli, 12);
    EXPECT_DOUBLE_EQ(l->totrig, 18);
    EXPECT_EQ(l->iva, 10);
    EXPECT_EQ(M().riga_ord, 9);
    EXPECT_EQ(M().prima_riga, 0);
    for (const char* b : {"codarw", "colliw", "descrw", "umw", "Notew"})
        EXPECT_TRUE(box(w, b)->text().isEmpty()) << b;
    EXPECT_EQ(w->focusWidget(), box(w, "codarw"));
    // The editor shows the totals of the new line.
    EXPECT_FALSE(box(ed, "txttot")->text().isEmpty());

    // The same article per piece: total price x quantity, and the pieces it prices.
    setText(w, "codarw", QStringLiteral("100"));
    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    EXPECT_EQ(box(w, "dispw")->text(), QStringLiteral("Nr.Riga"));
    setText(w, "colliw", QStringLiteral("2"));
    w->findChild<QRadioButton*>(QStringLiteral("Option2"))->click();  // "Pezzzi": PZ, written at once
    const auto pz = lineOf(3, 9);
    ASSERT_TRUE(pz.has_value());
    EXPECT_EQ(pz->unitam, QStringLiteral("PZ"));
    EXPECT_DOUBLE_EQ(pz->colli, 2);
    EXPECT_DOUBLE_EQ(pz->totrig, 3);
    EXPECT_FALSE(w->findChild<QRadioButton*>(QStringLiteral("Option2"))->isChecked());
}

TEST(QuickEntry, PricesInStoreBarcodesAndEansOfArticlesWithoutOne) {
    Env s;
    openEditor(3);
    Ord01* w = forms::show<Ord01>();
    EXPECT_EQ(M().riga_ord, 0);
    struct Case {
        const char* code;
        const char* qty;
        int articoli;
        double prezzo;
        const char* ean;
        double totrig;
    };
    const Case cases[] = {
        {"8000000000700", "3.5", 700, 0.99, "8000000000700", 0.99 * 2 * 4},  // offer price, 3.5 rounds to 4
        {"2012345678", "1", 12345678, 3, "8000000000011", 3},                  // in-store barcode
        {"8000000000800", "2", 800, 2, "8000000000800", 4},                    // EAN from codean
    };
    int bns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setText(w, "codarw", QString::fromLatin1(c.code));
        enter(w, "codarw");
        setText(w, "colliw", QString::fromLatin1(c.qty));
        click(w, "Command1");
        const auto l = lineOf(3, ++bns);
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->articoli, c.articoli);
        EXPECT_NEAR(l->prezzo, c.prezzo, 1e-9);
        EXPECT_EQ(l->eanrig, QString::fromLatin1(c.ean));
        EXPECT_NEAR(l->totrig, c.totrig, 1e-9);
    }
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty());
}

TEST(QuickEntry, RefusalsComeInTheirOrderAndWriteNothing) {
    Env s;
    openEditor(3);
    Ord01* w = forms::show<Ord01>();
    auto& msgs = s.t.dialogs().messages;
    struct Case {
        const char* code;
        const char* qty;
        const char* unit;
        bool nrRiga;
        QString message;
        bool colliEmptied;
    };
    const Case cases[] = {
        // An empty unit is refused before any look-up.
        {"4711", "2", "", false, orders::quick::kNoUnit, false},
        // An EAN codean does not hold, before the zero quantity.
        {"4711", "0", "CT", false, orders::quick::kArticleMissing, false},
        // A zero quantity before an article number that articolo does not hold.
        {"5555", "abc", "CT", true, orders::quick::kZeroQuantity, false},
        {"5555", "2", "CT", true, orders::quick::kArticleMissing, true},
        // An EAN whose article is gone.
        {"8009999999999", "2", "CT", false, orders::quick::kArticleMissing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        msgs.clear();
        w->findChild<QRadioButton*>(c.nrRiga ? QStringLiteral("Bext") : QStringLiteral("vosk"))->click();
        setText(w, "codarw", QString::fromLatin1(c.code));
        setText(w, "colliw", QString::fromLatin1(c.qty));
        setText(w, "umw", QString::fromLatin1(c.unit));
        click(w, "Command1");
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0].text, c.message);
        EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
        EXPECT_EQ(box(w, "codarw")->text(), QString::fromLatin1(c.code));
        EXPECT_EQ(box(w, "colliw")->text().isEmpty(), c.colliEmptied);
        EXPECT_EQ(lineCount(3), 0);
    }
    // An empty code box does nothing at all.
    msgs.clear();
    box(w, "codarw")->clear();
    click(w, "Command1");
    enter(w, "codarw");
    EXPECT_TRUE(msgs.isEmpty());

    // Enter on an EAN codean does not hold: the message, then the box is emptied.
    w->findChild<QRadioButton*>(QStringLiteral("vosk"))->click();
    setText(w, "codarw", QStringLiteral("4711"));
    enter(w, "codarw");
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].text, orders::quick::kArticleMissing);
    EXPECT_TRUE(box(w, "codarw")->text().isEmpty());
}

TEST(QuickEntry, UnitChoicesAndTheQuantityBoxLookUp) {
    Env s;
    openEditor(3);
    Ord01* w = forms::show<Ord01>();
    QLineEdit* umw = box(w, "umw");
    for (const auto& [from, to] : {std::pair{"CT", "PZ"}, {"PZ", "CT"}, {"FR", "CT"}, {"", "CT"}}) {
        umw->setText(QString::fromLatin1(from));
        QTest::mouseDClick(umw, Qt::LeftButton);
        EXPECT_EQ(umw->text(), QString::fromLatin1(to)) << from;
    }
    // A unit option with an empty code box only sets the unit.
    w->findChild<QRadioButton*>(QStringLiteral("Option5"))->click();
    EXPECT_EQ(umw->text(), QStringLiteral("PD"));
    EXPECT_EQ(lineCount(3), 0);
    // The unit list gives its code.
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("DBCombo2"));
    ASSERT_NE(combo, nullptr);
    const int fr = combo->findText(QStringLiteral("FORMA"));
    ASSERT_GE(fr, 0);
    emit combo->activated(fr);
    EXPECT_EQ(umw->text(), QStringLiteral("FR"));

    // A click in the quantity box looks the code up by its own rule and shows 1.
    w->findChild<QRadioButton*>(QStringLiteral("vosk"))->click();
    setText(w, "codarw", QStringLiteral("123"));
    setText(w, "colliw", QStringLiteral("9"));
    QTest::mouseClick(box(w, "colliw"), Qt::LeftButton);
    EXPECT_EQ(box(w, "descrw")->text(), QStringLiteral("SALE"));
    EXPECT_EQ(box(w, "colliw")->text(), QStringLiteral("1"));
    // Enter in the unit list writes the line: the article the boxes show, though "Codice/Ean" reads 123
    // typed as an EAN key.
    s.t.dialogs().messages.clear();
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
    const auto shown = lineOf(3, 1);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->articoli, 123);
    EXPECT_EQ(shown->descrizione, QStringLiteral("SALE"));
    EXPECT_EQ(shown->unitam, QStringLiteral("PZ"));
    EXPECT_EQ(shown->quantita, 1);
    // Typed in "Nr.Riga" and written without a look-up, 123 is the article number.
    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    setText(w, "codarw", QStringLiteral("123"));
    setText(w, "colliw", QStringLiteral("4"));
    setText(w, "umw", QStringLiteral("PZ"));
    s.t.dialogs().messages.clear();
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    const auto l = lineOf(3, 2);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->articoli, 123);
    EXPECT_EQ(l->unitam, QStringLiteral("PZ"));
    EXPECT_EQ(l->quantita, 4);
}

TEST(QuickEntry, ALineChosenInTheGridIsRewrittenOnceAndNeverAnother) {
    Env s;
    for (int n = 1; n <= 9; ++n)
        line(thisYear(), 3, {.bns = n, .articoli = 100 + n});
    exec(QStringLiteral("UPDATE movimenti SET desgru = 'REPARTO', bflag1 = 4 WHERE bns = 5"));
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    clickCell(ed, 5, 3);  // the EAN of line 5
    Ord01* w = forms::find<Ord01>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->rigaDaRiscrivere(), 5);
    EXPECT_EQ(M().riga_ord, 5);
    EXPECT_EQ(box(w, "codarw")->text(), QStringLiteral("8000000000001"));
    EXPECT_EQ(box(w, "colliw")->text(), QStringLiteral("2"));

    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    setText(w, "codarw", QStringLiteral("12345"));
    enter(w, "codarw");  // looked up: the boxes show the article to be written
    setText(w, "colliw", QStringLiteral("3"));
    setText(w, "umw", QStringLiteral("CT"));
    enter(w, "colliw");
    const auto l5 = lineOf(3, 5);
    ASSERT_TRUE(l5.has_value());
    EXPECT_EQ(l5->articoli, 12345);
    EXPECT_DOUBLE_EQ(l5->quantita, 3);
    EXPECT_DOUBLE_EQ(l5->totrig, 0.8 * 30);
    EXPECT_EQ(value(QStringLiteral("SELECT desgru FROM movimenti WHERE bns = 5")).toString(), QStringLiteral("REPARTO"));
    EXPECT_EQ(value(QStringLiteral("SELECT bflag1 FROM movimenti WHERE bns = 5")).toInt(), 4);
    EXPECT_EQ(lineCount(3), 9);
    EXPECT_EQ(w->rigaDaRiscrivere(), 0);

    // The next entry is a new line after the last, never line 6; a click elsewhere in the grid hands
    // nothing over.
    clickCell(ed, 2, 2);
    setText(w, "codarw", QStringLiteral("12345"));
    setText(w, "colliw", QStringLiteral("1"));
    setText(w, "umw", QStringLiteral("CT"));
    enter(w, "colliw");
    EXPECT_EQ(lineCount(3), 10);
    EXPECT_EQ(lineOf(3, 6)->articoli, 106);
    EXPECT_EQ(lineOf(3, 10)->articoli, 12345);
    EXPECT_EQ(M().riga_ord, 11);
}

TEST(QuickEntry, ScanAndAddWritesEachCodeAtOnce) {
    Env s;
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    Ord01b* w = forms::show<Ord01b>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gestione Ordini"));
    auto& msgs = s.t.dialogs().messages;
    for (int i = 0; i < 2; ++i) {
        setText(w, "codarw", QStringLiteral("8001234567890"));
        enter(w, "codarw");
        EXPECT_TRUE(box(w, "codarw")->text().isEmpty());
        EXPECT_EQ(w->focusWidget(), box(w, "codarw"));
    }
    setText(w, "codarw", QStringLiteral("2012345678"));
    enter(w, "codarw");
    EXPECT_TRUE(msgs.isEmpty());
    ASSERT_EQ(lineCount(3), 3);
    EXPECT_DOUBLE_EQ(lineOf(3, 1)->quantita, 1);
    EXPECT_DOUBLE_EQ(lineOf(3, 2)->quantita, 1);
    EXPECT_EQ(lineOf(3, 3)->articoli, 12345678);

    // Unknown EAN: the box is emptied, then the message.
    setText(w, "codarw", QStringLiteral("4711"));
    enter(w, "codarw");
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs.last().text, orders::quick::kArticleMissing);
    EXPECT_TRUE(box(w, "codarw")->text().isEmpty());
    // An article without a unit: refused by the writer, the code stays.
    setText(w, "codarw", QStringLiteral("8000000000900"));
    enter(w, "codarw");
    ASSERT_EQ(msgs.size(), 2);
    EXPECT_EQ(msgs.last().text, orders::quick::kNoUnit);
    EXPECT_EQ(box(w, "codarw")->text(), QStringLiteral("8000000000900"));
    EXPECT_EQ(w->focusWidget(), box(w, "codarw"));
    // "Nr.Riga": Enter only fills the boxes.
    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    setText(w, "codarw", QStringLiteral("100"));
    enter(w, "codarw");
    EXPECT_EQ(box(w, "colliw")->text(), QStringLiteral("1"));
    EXPECT_EQ(w->focusWidget(), box(w, "colliw"));
    EXPECT_EQ(lineCount(3), 3);

    // The window closes with the editor; without an editor nothing is written.
    click(ed, "Command2");
    settle();
    settle();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01b")));
    forms::unloadAll();
    settle();
    w = forms::show<Ord01b>();
    ASSERT_NE(w, nullptr);
    msgs.clear();
    setText(w, "codarw", QStringLiteral("8001234567890"));
    enter(w, "codarw");
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(lineCount(3), 3);
}

TEST(QuickEntry, TheMainWindowsExitClosesBothEntryWindows) {
    Env s;
    Main* main = forms::show<Main>();
    ASSERT_NE(main, nullptr);
    openEditor(3);
    forms::show<Ord01>();
    forms::show<Ord01b>();
    main->mnuext_Click();
    QApplication::processEvents();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01b")));
}

TEST(QuickEntry, InserimentoVeloceOpensTheVariantOfTheTerminalType) {
    Env s;
    line(thisYear(), 3, {.bns = 1});
    M().tipo_terminale = QStringLiteral("VELIRA01");
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    click(ed, "Command5");
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord01b")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01")));
    // The editor stays usable and its button as it was.
    EXPECT_TRUE(ed->isEnabled());
    EXPECT_EQ(ed->findChild<QPushButton*>(QStringLiteral("Command5"))->text(), QStringLiteral("Inserimento Veloce"));
    // A line chosen in the grid is written again in the ordinary window, whatever the terminal type.
    clickCell(ed, 1, 3);
    Ord01* w = forms::find<Ord01>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->rigaDaRiscrivere(), 1);

    forms::unloadAll();
    settle();
    M().tipo_terminale = QStringLiteral("VELIR");
    ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    click(ed, "Command5");
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord01")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01b")));
    // Opened for new lines: the next write follows the order's last line.
    EXPECT_EQ(forms::find<Ord01>()->rigaDaRiscrivere(), 0);
    EXPECT_EQ(M().riga_ord, 2);
}

// Whatever its unit, a line written or written again holds the pieces its total prices: packages x pack
// for a "CT" line, priced per package; the quantity for any other unit, priced per piece. The editor's grid
// and the order print show those pieces beside that total.
TEST(QuickEntry, ALineHoldsThePiecesItsTotalPricesWrittenAndRewritten) {
    Env s;
    qputenv("SORVEL_NO_VIEWER", "1");
    printer::current().reset();
    printer::current().setMode(printer::Printer::Mode::Pdf);
    Env::art(4800, QStringLiteral("BISCOTTI"), QStringLiteral("8000000004800"), QStringLiteral("CT"), 24, 0.89);
    Env::art(600, QStringLiteral("PILE"), QStringLiteral("8000000000600"), QStringLiteral("BS"), 6, 0.25);
    struct Write {
        const char* unit;
        const char* qty;
        double pieces, total;
    };
    struct Case {
        const char* ean;
        Write written, rewritten;
        const char* printed;  // the rewritten line on the print, from its EAN to its VAT
    } cases[] = {
        {"8000000004800", {"CT", "2", 48, 42.72}, {"PZ", "48", 48, 42.72}, R"(8000000004800\s+24\s+PZ\s+48\s+48\s+0,8900\s+42,72\s+10)"},
        {"8000000004800", {"PZ", "48", 48, 42.72}, {"CT", "3", 72, 64.08}, R"(8000000004800\s+24\s+CT\s+3\s+72\s+0,8900\s+64,08\s+10)"},
        {"8000000000600", {"BS", "5", 5, 1.25}, {"BS", "7", 7, 1.75}, R"(8000000000600\s+6\s+BS\s+7\s+7\s+0,2500\s+1,75\s+10)"},
        {"8000000004800", {"FR", "10", 10, 8.90}, {"CT", "1", 24, 21.36}, R"(8000000004800\s+24\s+CT\s+1\s+24\s+0,8900\s+21,36\s+10)"},
        {"8000000000600", {"PD", "1", 1, 0.25}, {"FR", "4", 4, 1.00}, R"(8000000000600\s+6\s+FR\s+4\s+4\s+0,2500\s+1,00\s+10)"},
    };
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    Ord01* w = forms::show<Ord01>();
    ASSERT_NE(w, nullptr);
    const auto check = [](int bns, const Write& x) {
        const auto l = lineOf(3, bns);
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->unitam, QString::fromLatin1(x.unit));
        EXPECT_DOUBLE_EQ(l->quantita, QByteArray(x.qty).toDouble());
        EXPECT_DOUBLE_EQ(l->colli, x.pieces);
        EXPECT_NEAR(l->totrig, x.total, 1e-9);
        EXPECT_NEAR(l->totrig, l->colli * l->prezzo, 1e-9);
    };
    const auto fill = [&](const Case& c, const Write& x) {
        setText(w, "codarw", QString::fromLatin1(c.ean));
        setText(w, "colliw", QString::fromLatin1(x.qty));
        setText(w, "umw", QString::fromLatin1(x.unit));
        enter(w, "colliw");
    };
    int bns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written.unit) + " " + c.written.qty);
        fill(c, c.written);
        check(++bns, c.written);
    }
    // Each line handed over from the editor's grid and written again.
    for (int r = 1; r <= bns; ++r) {
        const Case& c = cases[r - 1];
        SCOPED_TRACE(std::string(c.written.unit) + " to " + c.rewritten.unit);
        clickCell(ed, r, 3);
        ASSERT_EQ(w->rigaDaRiscrivere(), r);
        fill(c, c.rewritten);
        check(r, c.rewritten);
        EXPECT_EQ(ed->cella(r, 10), QString::number(c.rewritten.pieces));
    }
    EXPECT_EQ(lineCount(3), bns);
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();

    const QString printed = printedText(ed);
    ASSERT_FALSE(printed.isEmpty()) << s.t.dialogs().lastText().toStdString();
    for (const Case& c : cases)
        EXPECT_TRUE(printed.contains(QRegularExpression(QString::fromUtf8(c.printed)))) << c.printed << "\n" << printed.toStdString();
    printer::current().reset();
}

// A quantity past what a line holds is refused and named, whichever way it goes; nothing is written.
TEST(QuickEntry, AQuantityPastWhatALineHoldsIsRefused) {
    Env s;
    openEditor(3);
    Ord01* w = forms::show<Ord01>();
    auto& msgs = s.t.dialogs().messages;
    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    for (const char* qty : {"10000000", "-10000000", "99999999999"}) {
        SCOPED_TRACE(qty);
        msgs.clear();
        setText(w, "codarw", QStringLiteral("100"));
        setText(w, "colliw", QString::fromLatin1(qty));
        setText(w, "umw", QStringLiteral("CT"));
        click(w, "Command1");
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0].text, orders::quick::kQuantityTooLarge.arg(QString::fromLatin1(qty)));
        EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
        EXPECT_EQ(lineCount(3), 0);
    }
    // The most a line holds, either way, is written.
    for (const char* qty : {"9999999", "-9999999"}) {
        setText(w, "codarw", QStringLiteral("100"));
        setText(w, "colliw", QString::fromLatin1(qty));
        setText(w, "umw", QStringLiteral("PZ"));
        click(w, "Command1");
    }
    EXPECT_EQ(msgs.size(), 1);
    ASSERT_EQ(lineCount(3), 2);
    EXPECT_DOUBLE_EQ(lineOf(3, 1)->quantita, 9999999);
    EXPECT_DOUBLE_EQ(lineOf(3, 2)->colli, -9999999);
}

// A line the editor hands over to quick entry, written back with its boxes as they came, is the line as it
// was, whatever its quantity (thousands, the largest, negative, fractions), unit, note and pricing: by Enter
// in the quantity box, by "Conferma" and by the option of its own unit. The grid shows "1.200" packages; the
// box gets the quantity in the form it reads. A line whose EAN finds no article (none, as an order workbook
// row with only a code leaves it, or one codean no longer holds) or another article goes over by its article
// number. With only its note changed, only the note is written: quantity, pieces, price, amount, date and
// EAN stay as stored. With another unit chosen, the line keeps its quantity, fractions too, and is priced as
// quick entry prices. The code as handed over names the line's own article in the other mode too: a number
// that read as an EAN names another article (12345 as 0000000012345), an EAN that reads as no number.
TEST(QuickEntry, AHandedOverLineIsWrittenBackAsItWas) {
    Env s;
    Env::art(950, QStringLiteral("SOLO CODICE"), QStringLiteral("0000000000000"), QStringLiteral("PZ"), 12, 0.35);
    struct Case {
        int articoli;
        const char* descr;
        const char* ean;
        const char* unit;
        double imballo, prezzo, quantita;
        bool perPackage;    // how the line was priced
        const char* note;   // nullptr: the line has none (Null)
        const char* code;   // what the code box gets
        bool byNumber;      // ... read in "Nr.Riga" mode
        const char* shown;  // what the quantity box gets
    } cases[] = {
        {100, "ZUCCHERO", "8001234567890", "CT", 6, 1.5, 1200, true, "CONSEGNA LUNEDI", "8001234567890", false, "1200"},
        {100, "ZUCCHERO", "8001234567890", "CT", 6, 1.5, 9999999, true, nullptr, "8001234567890", false, "9999999"},
        {100, "ZUCCHERO", "8001234567890", "PZ", 6, 1.5, 2500, false, "", "8001234567890", false, "2500"},
        {12345, "PASTA", "8000000000014", "BS", 10, 0.8, -1500, false, "RESO", "8000000000014", false, "-1500"},
        {12345, "PASTA", "8000000000014", "FR", 10, 0.8, 1.5, false, "MEZZA FORMA", "8000000000014", false, "1.5"},
        {123, "SALE", "8000000000123", "PD", 1, 0.5, 0.125, false, nullptr, "8000000000123", false, "0.125"},
        {100, "ZUCCHERO", "8001234567890", "CT", 6, 1.5, 2.5, true, "", "8001234567890", false, "2.5"},
        {950, "SOLO CODICE", "0000000000000", "PZ", 12, 0.35, 24, false, "DAL FOGLIO ORDINI", "950", true, "24"},
        // No EAN, and the number read as an EAN is another article's.
        {12345, "PASTA", "0000000000000", "CT", 10, 0.8, 3, true, nullptr, "12345", true, "3"},
        {100, "ZUCCHERO", "8000000000999", "CT", 6, 1.5, 3, true, nullptr, "100", true, "3"},
        // The line's EAN now names another article, its own still in the master.
        {100, "ZUCCHERO", "8000000000014", "CT", 6, 1.5, 5, true, nullptr, "100", true, "5"},
        // A "PZ" line priced per package, as the price-list windows write it, and a line at an older price.
        {100, "ZUCCHERO", "8001234567890", "PZ", 6, 1.5, 2, true, nullptr, "8001234567890", false, "2"},
        {12345, "PASTA", "8000000000014", "CT", 10, 0.7, 4, true, "LISTINO VECCHIO", "8000000000014", false, "4"},
    };
    const int n = int(std::size(cases));
    const auto priced = [](double q, double imb, double price, bool perPackage) {
        return std::pair{perPackage ? q * imb : q, perPackage ? q * (imb * price) : q * price};
    };
    const QString stored = QStringLiteral("2026-01-15");
    // Each line as it is stored before every gesture.
    const auto store = [&](int i) {
        const Case& c = cases[i];
        const auto [colli, totrig] = priced(c.quantita, c.imballo, c.prezzo, c.perPackage);
        exec(QStringLiteral("DELETE FROM movimenti WHERE bns = ?"), {i + 1});
        line(thisYear(), 3,
             {.bns = i + 1, .articoli = c.articoli, .ean = QString::fromLatin1(c.ean), .descr = QString::fromLatin1(c.descr),
              .um = QString::fromLatin1(c.unit), .imballo = c.imballo, .quantita = c.quantita, .colli = colli,
              .prezzo = c.prezzo, .iva = 10, .totrig = totrig});
        exec(QStringLiteral("UPDATE movimenti SET bdator = ?, note = ? WHERE bns = ?"),
             {stored, c.note ? QVariant(QString::fromLatin1(c.note)) : QVariant(), i + 1});
    };
    for (int i = 0; i < n; ++i)
        store(i);
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->cella(1, 2), QStringLiteral("1.200"));

    for (const Gesture g :
         {Gesture::Enter, Gesture::Conferma, Gesture::OwnUnit, Gesture::NoteChanged, Gesture::OtherUnit, Gesture::OtherMode}) {
        for (int i = 0; i < n; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << "gesture " << int(g) << ", line " << i + 1 << ": " << c.quantita << " " << c.unit);
            store(i);
            ed->vedo();
            Ord01* w = handOver(ed, i + 1);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(box(w, "codarw")->text(), QString::fromLatin1(c.code));
            EXPECT_EQ(w->findChild<QRadioButton*>(QStringLiteral("Bext"))->isChecked(), c.byNumber);
            EXPECT_EQ(box(w, "colliw")->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(box(w, "umw")->text(), QString::fromLatin1(c.unit));
            EXPECT_EQ(box(w, "descrw")->text(), QString::fromLatin1(c.descr));
            EXPECT_EQ(box(w, "Notew")->text(), QString::fromLatin1(c.note ? c.note : ""));
            act(w, g, QString::fromLatin1(c.unit));
            ASSERT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
            EXPECT_EQ(w->rigaDaRiscrivere(), 0);
            // Later codes are read in the mode the window had, or in the one the user chose.
            EXPECT_EQ(w->findChild<QRadioButton*>(QStringLiteral("vosk"))->isChecked(), g != Gesture::OtherMode || c.byNumber);
            const auto l = lineOf(3, i + 1);
            ASSERT_TRUE(l.has_value());
            EXPECT_EQ(l->articoli, c.articoli);
            EXPECT_DOUBLE_EQ(l->quantita, c.quantita);
            if (g != Gesture::OtherUnit) {
                const auto [colli, totrig] = priced(c.quantita, c.imballo, c.prezzo, c.perPackage);
                EXPECT_EQ(l->unitam, QString::fromLatin1(c.unit));
                EXPECT_EQ(l->eanrig, QString::fromLatin1(c.ean));
                EXPECT_DOUBLE_EQ(l->prezzo, c.prezzo);
                EXPECT_DOUBLE_EQ(l->colli, colli);
                EXPECT_DOUBLE_EQ(l->totrig, totrig);
                EXPECT_EQ(value(QStringLiteral("SELECT bdator FROM movimenti WHERE bns = ?"), {i + 1}).toString(), stored);
                if (g == Gesture::NoteChanged) {
                    EXPECT_EQ(l->note, kChangedNote);
                } else {
                    EXPECT_EQ(l->note, QString::fromLatin1(c.note ? c.note : ""));
                    EXPECT_EQ(value(QStringLiteral("SELECT note IS NULL FROM movimenti WHERE bns = ?"), {i + 1}).toInt(), c.note ? 0 : 1);
                }
            } else {
                // Quick entry's pricing: "CT" per package, any other unit per piece, at the article's price.
                const double price = value(QStringLiteral("SELECT przart FROM articolo WHERE codart = ?"), {c.articoli}).toDouble();
                const QString unit = QString::fromLatin1(otherUnit(QString::fromLatin1(c.unit)));
                const auto [colli, totrig] = priced(c.quantita, c.imballo, price, unit == QStringLiteral("CT"));
                EXPECT_EQ(l->unitam, unit);
                EXPECT_DOUBLE_EQ(l->prezzo, price);
                EXPECT_DOUBLE_EQ(l->colli, colli);
                EXPECT_DOUBLE_EQ(l->totrig, totrig);
                EXPECT_EQ(l->note, QString::fromLatin1(c.note ? c.note : ""));
            }
        }
    }
    EXPECT_EQ(lineCount(3), n);
}

// A line whose article has left the master, handed over from the editor, is written back as its own article
// or not at all: its EAN, which the master now gives to another article, and the EAN of no EAN, which codean
// names an article for, name none of them. A line that holds no EAN (empty or Null) goes over by its number.
// Whatever the gesture, the mode, the quantity (0, a fraction below 1) and the unit (none, said only after the
// article), "Articolo inesistente" and the line stays as it is; another code typed in the box and looked up is
// the user's choice, and is written.
TEST(QuickEntry, ALineWhoseArticleIsGoneIsNotWrittenAsAnother) {
    Env s;
    Env::art(601, QStringLiteral("MOZZARELLA"), QStringLiteral("8000000000601"), QStringLiteral("FR"), 1, 1.5);
    Env::art(950, QStringLiteral("SOLO CODICE"), QStringLiteral("0000000000000"), QStringLiteral("CT"), 12, 0.35);
    // The price-list update gave the gone article's EAN, and the EAN of no EAN, to articles still there.
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('8000000000702', 601, '1'), ('0000000000000', 950, '1')"));
    struct Gone {
        int articoli;
        const char* ean;  // nullptr: Null
        const char* descr;
        const char* unit;
        double imballo, quantita, colli, prezzo, totrig;
        const char* code;  // what the code box gets
        bool byNumber;     // ... read in "Nr.Riga" mode
    } gone[] = {
        {702, "8000000000702", "PECORINO", "FR", 6, 1.5, 9, 1.45, 13.05, "8000000000702", false},
        {703, "0000000000000", "OLIO", "CT", 12, 2, 24, 2.1, 50.4, "0000000000000", false},
        // Ordered by number from the group's file, of no EAN; the number read as an EAN is article 123's.
        {12346, "", "ACETO", "CT", 6, 2, 12, 1, 12, "12346", true},
        {12347, nullptr, "ORIGANO", "PZ", 1, 3, 3, 0.9, 2.7, "12347", true},
        {12348, "8000000000702", "CAPPERI", "CT", 6, 0, 0, 1.2, 0, "8000000000702", false},
        {12349, "", "PEPE", "PZ", 1, 0.5, 0.5, 2, 1, "12349", true},
        // Of no unit: the gone article is said before the unit.
        {12350, "8000000000702", "SENAPE", "", 6, 2, 12, 1, 12, "8000000000702", false},
    };
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000000012346', 123, '1'), ('0000000012347', 123, '1'), "
                        "('0000000012349', 123, '1')"));
    const int n = int(std::size(gone));
    for (int i = 0; i < n; ++i) {
        const Gone& g = gone[i];
        line(thisYear(), 3,
             {.bns = i + 1, .articoli = g.articoli, .ean = QString::fromLatin1(g.ean), .descr = QString::fromLatin1(g.descr),
              .um = QString::fromLatin1(g.unit), .imballo = g.imballo, .quantita = g.quantita, .colli = g.colli,
              .prezzo = g.prezzo, .iva = 10, .totrig = g.totrig});
        if (!g.ean)
            exec(QStringLiteral("UPDATE movimenti SET eanrig = NULL WHERE bns = ?"), {i + 1});
    }
    const QString before = QStringLiteral("SELECT group_concat(bns || '|' || articoli || '|' || ifnull(eanrig, '-') || '|' || descrizione || "
                                          "'|' || unitam || '|' || quantita || '|' || colli || '|' || prezzo || '|' || totrig || '|' || "
                                          "ifnull(note, '-'), ';') FROM movimenti");
    const QString stored = value(before).toString();
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    auto& msgs = s.t.dialogs().messages;
    for (const Gesture gesture : {Gesture::Enter, Gesture::Conferma, Gesture::OwnUnit, Gesture::NoteChanged, Gesture::OtherMode,
                                  Gesture::CodeEnter, Gesture::QuantityClick}) {
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "gesture " << int(gesture) << ", line " << i + 1);
            msgs.clear();
            Ord01* w = handOver(ed, i + 1);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(box(w, "codarw")->text(), QString::fromLatin1(gone[i].code));
            EXPECT_EQ(w->findChild<QRadioButton*>(QStringLiteral("Bext"))->isChecked(), gone[i].byNumber);
            act(w, gesture, QString::fromLatin1(gone[i].unit));
            // Looked up again, the boxes keep the line's own description: no other article was found.
            EXPECT_EQ(box(w, "descrw")->text(), QString::fromLatin1(gone[i].descr));
            ASSERT_EQ(msgs.size(), 1);
            EXPECT_EQ(msgs[0].text, orders::quick::kArticleMissing);
            EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
            EXPECT_EQ(value(before).toString(), stored);
            forms::unload(QStringLiteral("Ord01"));
        }
    }
    EXPECT_EQ(lineCount(3), n);
    // Typed or scanned, the EAN of no EAN names no article either.
    Ord01* w = forms::show<Ord01>();
    for (const char* code : {"0", "0000000000000"}) {
        SCOPED_TRACE(code);
        msgs.clear();
        setText(w, "codarw", QString::fromLatin1(code));
        setText(w, "colliw", QStringLiteral("1"));
        setText(w, "umw", QStringLiteral("CT"));
        click(w, "Command1");
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0].text, orders::quick::kArticleMissing);
    }
    EXPECT_EQ(lineCount(3), n);
    // Another code typed over the handed-over one and looked up is written as that article.
    forms::unload(QStringLiteral("Ord01"));
    msgs.clear();
    w = handOver(ed, 1);
    ASSERT_NE(w, nullptr);
    w->findChild<QRadioButton*>(QStringLiteral("Bext"))->click();
    setText(w, "codarw", QStringLiteral("601"));
    enter(w, "codarw");
    enter(w, "colliw");
    ASSERT_TRUE(msgs.isEmpty()) << s.t.dialogs().lastText().toStdString();
    const auto l = lineOf(3, 1);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->articoli, 601);
    EXPECT_EQ(l->descrizione, QStringLiteral("MOZZARELLA"));
}

// The fraction a handed-over line holds is kept only for its own article: with another code in the box it
// is a quantity typed anew, a whole number of packages.
TEST(QuickEntry, AHandedOverFractionIsKeptForItsOwnArticleOnly) {
    Env s;
    line(thisYear(), 3,
         {.bns = 1, .articoli = 12345, .ean = QStringLiteral("8000000000014"), .descr = QStringLiteral("PASTA"),
          .um = QStringLiteral("FR"), .imballo = 10, .quantita = 2.5, .colli = 2.5, .prezzo = 0.8, .iva = 10, .totrig = 2});
    const orders::OrderKey key{thisYear(), 3};
    const auto written = orders::quick::writeLine(
        db(), key, {.code = QStringLiteral("8001234567890"), .quantity = QStringLiteral("2.5"), .unit = QStringLiteral("FR"), .note = {}}, 1);
    ASSERT_EQ(written.outcome, orders::quick::Outcome::Written) << written.message.toStdString();
    const auto l = lineOf(3, 1);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->articoli, 100);
    EXPECT_DOUBLE_EQ(l->quantita, 2);
}

// The line written is the article the boxes show, in the unit and with the description shown, or nothing
// and a message that says why. A look-up reads the code by its own rule (a click in the quantity box takes
// a short code as the article number whatever the mode; Enter in the code box reads it in the mode chosen,
// 612 in "Codice/Ean" being the EAN 0000000000612 of article 606), and the code box left as looked up writes
// what it found, whatever the mode is at the write. A code changed since (edited, or typed anew over a
// handed-over line) that names another article writes nothing. A code without an article shown is written
// as it reads.
TEST(QuickEntry, TheLineWrittenIsTheArticleTheBoxesShow) {
    Env s;
    Env::art(612, QStringLiteral("NUMERO COME EAN"), QStringLiteral("8000000000612"), QStringLiteral("PZ"), 1, 2);
    Env::art(606, QStringLiteral("OFFERTA"), QStringLiteral("8000000000606"), QStringLiteral("CT"), 6, 1.5);
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000000000612', 606, '1')"));
    const std::map<int, QString> named{{606, QStringLiteral("OFFERTA")},
                                       {612, QStringLiteral("NUMERO COME EAN")},
                                       {12345, QStringLiteral("PASTA")}};
    struct Step {
        enum Kind { CodiceEan, NrRiga, Type, Quantity, ClickQuantity, EnterCode, EnterQuantity, Conferma, Unit } kind;
        const char* text = "";
    };
    using S = Step;
    struct Case {
        const char* what;
        bool handedOver;  // line 1, PASTA of no EAN, handed over by its number in "Nr.Riga"
        std::vector<Step> steps;
        int written;                 // the article written; 0: nothing
        const char* code = nullptr;  // refused: the code, the mode it was read in, what it named and what was shown
        const char* readAs = nullptr;
        int names = 0, shown = 0;
    } cases[] = {
        {"612 looked up by a click in Codice/Ean", false,
         {{S::CodiceEan}, {S::Type, "612"}, {S::ClickQuantity}, {S::Quantity, "2"}, {S::EnterQuantity}}, 612},
        {"612 looked up by Enter in Codice/Ean", false, {{S::CodiceEan}, {S::Type, "612"}, {S::EnterCode}, {S::EnterQuantity}}, 606},
        {"612 looked up by a click in Nr.Riga", false, {{S::NrRiga}, {S::Type, "612"}, {S::ClickQuantity}, {S::EnterQuantity}}, 612},
        {"the mode switched after the click", false,
         {{S::NrRiga}, {S::Type, "612"}, {S::ClickQuantity}, {S::CodiceEan}, {S::Unit, "PZ"}}, 612},
        {"the mode switched after Enter in the code box", false,
         {{S::CodiceEan}, {S::Type, "612"}, {S::EnterCode}, {S::NrRiga}, {S::Conferma}}, 606},
        {"the code edited after the look-up", false,
         {{S::CodiceEan}, {S::Type, "612"}, {S::ClickQuantity}, {S::Type, "0000000000612"}, {S::EnterQuantity}}, 0, "0000000000612",
         "Codice/Ean", 606, 612},
        {"the code edited to another code of the article shown", false,
         {{S::CodiceEan}, {S::Type, "612"}, {S::EnterCode}, {S::Type, "0000000000612"}, {S::EnterQuantity}}, 606},
        {"a code typed and written without a look-up", false, {{S::NrRiga}, {S::Type, "612"}, {S::Quantity, "2"}, {S::Unit, "PZ"}}, 612},
        {"a hand-over, the mode switched, a code typed anew and clicked", true,
         {{S::CodiceEan}, {S::Type, "612"}, {S::ClickQuantity}, {S::EnterQuantity}}, 612},
        {"a hand-over, a code typed anew without a look-up", true, {{S::CodiceEan}, {S::Type, "612"}, {S::EnterQuantity}}, 0, "612",
         "Codice/Ean", 606, 12345},
        {"a hand-over, a code typed anew and looked up", true, {{S::Type, "612"}, {S::EnterCode}, {S::Conferma}}, 612},
        {"a hand-over, the mode switched, the code as handed over clicked", true,
         {{S::CodiceEan}, {S::ClickQuantity}, {S::EnterQuantity}}, 12345},
    };
    const QString lines = QStringLiteral("SELECT group_concat(bns || '|' || articoli || '|' || descrizione || '|' || unitam || '|' || "
                                         "quantita, ';') FROM movimenti");
    ord02* ed = openEditor(3);
    ASSERT_NE(ed, nullptr);
    auto& msgs = s.t.dialogs().messages;
    // Each case on its own: a failed assertion ends only that case.
    const auto run = [&](const Case& c) {
        forms::unload(QStringLiteral("Ord01"));
        exec(QStringLiteral("DELETE FROM movimenti"));
        line(thisYear(), 3,
             {.bns = 1, .articoli = 12345, .ean = QStringLiteral("0000000000000"), .descr = QStringLiteral("PASTA"),
              .um = QStringLiteral("CT"), .imballo = 10, .quantita = 3, .colli = 30, .prezzo = 0.8, .totrig = 24});
        ed->vedo();
        Ord01* w = c.handedOver ? handOver(ed, 1) : forms::show<Ord01>();
        ASSERT_NE(w, nullptr);
        if (c.handedOver) {
            ASSERT_EQ(box(w, "codarw")->text(), QStringLiteral("12345"));
        }
        msgs.clear();
        const QString before = value(lines).toString();
        QString descr, unit, quantity;
        for (const Step& step : c.steps) {
            const bool writes = step.kind == S::EnterQuantity || step.kind == S::Conferma || step.kind == S::Unit;
            if (step.kind == S::Unit)
                setText(w, "umw", QString::fromLatin1(step.text));
            if (writes) {
                descr = box(w, "descrw")->text();
                unit = box(w, "umw")->text();
                quantity = box(w, "colliw")->text();
            }
            switch (step.kind) {
            case S::CodiceEan:
                chooseMode(w, Mode::CodiceEan);
                break;
            case S::NrRiga:
                chooseMode(w, Mode::NrRiga);
                break;
            case S::Type:
                setText(w, "codarw", QString::fromLatin1(step.text));
                break;
            case S::Quantity:
                setText(w, "colliw", QString::fromLatin1(step.text));
                break;
            case S::ClickQuantity:
                clickQuantity(w);
                break;
            case S::EnterCode:
                enter(w, "codarw");
                break;
            case S::EnterQuantity:
                enter(w, "colliw");
                break;
            case S::Conferma:
                click(w, "Command1");
                break;
            case S::Unit:
                chooseUnit(w, QString::fromLatin1(step.text));
                break;
            }
        }
        if (c.written) {
            ASSERT_TRUE(msgs.isEmpty()) << s.t.dialogs().lastText().toStdString();
            const auto l = lineOf(3, c.handedOver ? 1 : 2);
            ASSERT_TRUE(l.has_value());
            EXPECT_EQ(l->articoli, c.written);
            EXPECT_EQ(l->descrizione, named.at(c.written));
            // What the boxes showed at the write; a code written without a look-up shows no description.
            if (!descr.isEmpty()) {
                EXPECT_EQ(l->descrizione, descr);
            }
            EXPECT_EQ(l->unitam, unit);
            EXPECT_DOUBLE_EQ(l->quantita, quantity.toDouble());
            EXPECT_EQ(lineCount(3), c.handedOver ? 1 : 2);
        } else {
            ASSERT_EQ(msgs.size(), 1);
            EXPECT_EQ(msgs[0].text, orders::quick::kOtherArticle.arg(QString::fromLatin1(c.code), QString::fromLatin1(c.readAs),
                                                                     QString::number(c.names), named.at(c.names),
                                                                     QString::number(c.shown), named.at(c.shown)));
            EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
            EXPECT_EQ(value(lines).toString(), before);
            // The boxes stay as they were, to be looked up again.
            EXPECT_EQ(box(w, "codarw")->text(), QString::fromLatin1(c.code));
            EXPECT_EQ(box(w, "descrw")->text(), descr);
            EXPECT_EQ(box(w, "umw")->text(), unit);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
    }
}
