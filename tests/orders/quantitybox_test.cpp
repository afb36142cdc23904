// The quantity boxes that store what is typed as it is typed (the promotion, the price-list picker, the
// article list and the order editor): a key that makes the text no quantity puts the line back to what it
// held when the entry began, the box and the grid show it, and the refusal is said once however many keys
// still come, as when a barcode is read into the box.
#include "fixture.h"
#include "orders/forms/art06b.h"
#include "orders/forms/art07.h"
#include "orders/forms/ord02.h"
#include "orders/picker.h"
#include "platform/forms/forms.h"
#include "promotions/forms/art19.h"
#include "support/testenv.h"

#include <functional>

using namespace ordtest;

namespace {

template <class W>
W* reopen() {
    forms::unload(QString::fromLatin1(W::staticMetaObject.className()));
    settle();
    return forms::show<W>();
}

// A window whose box acts on one line holding 3 packages.
struct Window {
    const char* name;
    // Writes the line, opens the window and clicks the line's quantity cell (again, for a second entry).
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> choose;
    std::function<QVariant()> stored;           // the line's quantity in the database
    std::function<QString(QWidget*)> cell;      // the quantity cell as the grid shows it
    std::function<void(QWidget*)> restOfLine;   // what else of the line is back as it was
};

const QList<Window>& windows() {
    static const QList<Window> w{
        {"art19",
         [] {
             exec(QStringLiteral("INSERT INTO locmo (bannoc, bnumer, bns, articoli, eanrig, descrizione, unitam, imballo, Sel) "
                                 "VALUES (2026, 31, 1, 1, '8000000000001', 'ZUCCHERO PROMO', 'PZ', 12, 3)"));
             M().anno_promo = 2026;
             M().numero_promo = 31;
             return static_cast<QWidget*>(reopen<art19>());
         },
         [](QWidget* w) { clickCell(w, 1, 1); },
         [] { return value(QStringLiteral("SELECT Sel FROM locmo")); },
         [](QWidget* w) { return static_cast<art19*>(w)->cella(1, 1); },
         [](QWidget*) {}},
        {"art06b",
         [] {
             article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"));
             exec(QStringLiteral("UPDATE articolo SET Colli = 3"));
             M().numero_ord = 0;
             return static_cast<QWidget*>(reopen<art06b>());
         },
         [](QWidget* w) { clickCell(w, 1, 11); },
         [] { return value(QStringLiteral("SELECT Colli FROM articolo")); },
         [](QWidget* w) { return static_cast<art06b*>(w)->cella(1, 11); },
         [](QWidget*) {}},
        {"art07",
         [] {
             article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"));
             exec(QStringLiteral("UPDATE articolo SET Colli = 3"));
             M().anno_ord = thisYear();
             M().numero_ord = 1;
             return static_cast<QWidget*>(reopen<art07>());
         },
         [](QWidget* w) { clickCell(w, 1, 1); },
         [] { return value(QStringLiteral("SELECT Colli FROM articolo")); },
         [](QWidget* w) { return static_cast<art07*>(w)->cella(1, 1); },
         [](QWidget*) {}},
        {"ord02",
         [] {
             header(thisYear(), 1);
             line(thisYear(), 1, {.bns = 1, .um = QStringLiteral("CT"), .imballo = 6, .quantita = 3, .prezzo = 1.5, .iva = 0, .totrig = 27});
             M().anno_ord = thisYear();
             M().numero_ord = 1;
             M().data_ord = QDateTime(QDate::currentDate(), QTime(0, 0));
             return static_cast<QWidget*>(reopen<ord02>());
         },
         [](QWidget* w) { clickCell(w, 1, 2); },
         [] { return value(QStringLiteral("SELECT quantita FROM movimenti")); },
         [](QWidget* w) { return static_cast<ord02*>(w)->cella(1, 2); },
         [](QWidget* w) {
             EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti")).toDouble(), 27);
             EXPECT_EQ(static_cast<ord02*>(w)->cella(1, 9), QStringLiteral("27,00"));
             EXPECT_EQ(box(w, "txttot")->text(), QStringLiteral("27,00"));
         }},
    };
    return w;
}

using Env = ordtest::DataFolder;

}  // namespace

TEST(QuantityBox, ARefusedEntryPutsTheLineBackAsItWasAndIsSaidOnce) {
    struct Case {
        const char* keys;
        double stored;
        const char* refused;  // the text the message names; nullptr when the entry is kept
    } cases[] = {
        // A barcode read into the box: its first seven digits are a quantity, the eighth is refused.
        {"8001234567890", 3, "80012345"},
        {"99999999999", 3, "99999999"},
        // Back to the quantity before the entry, not to the last one typed; the 7 after it changes nothing.
        {"5x7", 3, "5x"},
        {"1,2345", 3, "1,2345"},
        {"12", 12, nullptr},
    };
    for (const Window& win : windows()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(win.name) + " " + c.keys);
            Env s;
            QWidget* w = win.open();
            ASSERT_NE(w, nullptr);
            win.choose(w);
            QLineEdit* quanw = box(w, "quanw");
            QTest::keyClicks(quanw, QString::fromLatin1(c.keys));
            EXPECT_DOUBLE_EQ(win.stored().toDouble(), c.stored);
            if (!c.refused) {
                EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
                EXPECT_EQ(quanw->text(), QString::fromLatin1(c.keys));
                EXPECT_EQ(win.cell(w), QString::fromLatin1(c.keys));
                continue;
            }
            ASSERT_EQ(s.t.dialogs().messages.size(), 1);
            EXPECT_EQ(s.t.dialogs().messages.first().icon, dialogs::Icon::Critical);
            EXPECT_TRUE(s.t.dialogs().lastText().contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.refused))))
                << s.t.dialogs().lastText().toStdString();
            EXPECT_EQ(quanw->text(), QStringLiteral("3"));
            EXPECT_EQ(win.cell(w), QStringLiteral("3"));
            win.restOfLine(w);
        }
    }
}

// After a refusal the user types again: Enter ends the refused entry, and so does choosing the line again.
TEST(QuantityBox, AfterARefusalEnterOrANewChoiceStartsAnEntry) {
    for (const Window& win : windows()) {
        SCOPED_TRACE(win.name);
        Env s;
        QWidget* w = win.open();
        ASSERT_NE(w, nullptr);
        win.choose(w);
        QLineEdit* quanw = box(w, "quanw");
        QTest::keyClicks(quanw, QStringLiteral("8001234567890"));
        QTest::keyClick(quanw, Qt::Key_Return);
        // The box shows 3 selected: what is typed now replaces it.
        QTest::keyClicks(quanw, QStringLiteral("5"));
        EXPECT_DOUBLE_EQ(win.stored().toDouble(), 5);
        EXPECT_EQ(win.cell(w), QStringLiteral("5"));
        win.choose(w);
        EXPECT_TRUE(quanw->text().isEmpty());
        QTest::keyClicks(quanw, QStringLiteral("7"));
        EXPECT_DOUBLE_EQ(win.stored().toDouble(), 7);
        EXPECT_EQ(s.t.dialogs().messages.size(), 1) << s.t.dialogs().lastText().toStdString();
    }
}
