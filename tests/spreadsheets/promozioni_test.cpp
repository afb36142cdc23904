// The promotion sheet print of the workbook order windows: sections, article rows, barcodes, pages.
#include "spreadsheets/foglipromozioni.h"
#include "spreadsheets/support.h"

#include "common/ean.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "platform/settings.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString kFile = QStringLiteral("C:\\vosk\\promozioni\\promo.xlsx");

QVariantList articolo(const QVariant& codice, const QString& descrizione, const QVariant& sconto = 0.15,
                      const QVariant& tipo = QVariant()) {
    return {tipo, codice, descrizione, 12, 4, 500, 0.85, 0.79, sconto, QStringLiteral("8001234567890")};
}

// A leaflet section, an article of every kind, a cut section, and enough articles for a second page.
QList<QVariantList> foglio() {
    QList<QVariantList> r{
        {QStringLiteral("Offerte Volantino di marzo")},
        articolo(123, QStringLiteral("PASTA DI SEMOLA DI GRANO DURO TRAFILATA AL BRONZO")),
        articolo(456, QStringLiteral("OLIO EXTRA VERGINE"), QVariant(), QStringLiteral("VOLANTINO")),
        articolo(QVariant(), QStringLiteral("SENZA CODICE")),
        {QStringLiteral("Taglio prezzo e Rifatturazione")},
        articolo(1234567, QStringLiteral("CODICE DI SETTE CIFRE")),
        articolo(789, QStringLiteral("SCONTO NON NUMERICO"), QStringLiteral("abc")),
    };
    for (int i = 0; i < 40; ++i)
        r << articolo(2000 + i, QStringLiteral("ARTICOLO %1").arg(i));
    return r;
}

QString barre(const QString& sette) {
    QString c = sette;
    return ean8(c);
}

class Promozioni : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        printer::current().reset();
        ft::cartella(t, kFile, QStringLiteral("promozione"), foglio());
    }
    void TearDown() override { printer::current().reset(); }
    TestRoot t;
};

}  // namespace

TEST(PromozioniSezioni, TheFirstKeywordInTheTextDecides) {
    const QString regionale = QStringLiteral("VOSK TOSCANA");
    struct Caso {
        const char* testo;
        fogli::Sezione sezione;
    };
    const Caso casi[] = {
        {"Offerte Volantino", fogli::Sezione::Volantino},
        {"VOLANTINO", fogli::Sezione::Articolo},
        {"Taglio e Rifatturazione", fogli::Sezione::Taglio},
        {"Rifatturazione del Taglio", fogli::Sezione::Rifatturazione},
        {"promo VOSK TOSCANA volantino", fogli::Sezione::Regionale},
        {"volantino VOSK TOSCANA", fogli::Sezione::Volantino},
        {"taglio", fogli::Sezione::Taglio},
        {"", fogli::Sezione::Articolo},
        {"Vosk Toscana", fogli::Sezione::Articolo},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(fogli::sezioneDi(QString::fromUtf8(c.testo), regionale), c.sezione) << c.testo;
    // Without a regional title set, no text is one.
    EXPECT_EQ(fogli::sezioneDi(QStringLiteral("VOSK TOSCANA"), QString()), fogli::Sezione::Articolo);
}

TEST_F(Promozioni, SheetPrintsAsABoxedTableWithBarcodes) {
    printer::Printer& p = printer::current();
    p.setMode(printer::Printer::Mode::Recording);
    const int spessore = p.drawWidth();
    const fogli::EsitoStampa e = fogli::stampoFoglioPromozioni(p, kFile, 1, 4000);
    ASSERT_TRUE(e.report.error.isEmpty()) << e.report.error.toStdString();
    ASSERT_TRUE(e.fine.ok);
    EXPECT_EQ(p.drawWidth(), spessore);
    const printer::Document& d = p.lastDocument();
    EXPECT_EQ(d.pages, 2);
    const QStringList testi = d.texts();
    // The leaflet heading, then its titles, then the rows; the article without a code is not printed.
    EXPECT_EQ(testi.mid(0, 11), (QStringList{QStringLiteral("Offerte Volantino di marzo"), QStringLiteral("Codpro"),
                                             QStringLiteral("Descrizione"), QStringLiteral("Pez"), QStringLiteral("Iva"),
                                             QStringLiteral("Gramm"), QStringLiteral("Cessione N"), QStringLiteral("Cessione P"),
                                             QStringLiteral("Sconto %"), QStringLiteral("EAN"), QStringLiteral("Codice VOSK")}));
    EXPECT_EQ(testi.mid(11, 9), (QStringList{printer::numberText(123), QStringLiteral("PASTA DI SEMOLA DI GRANO DURO "),
                                             printer::numberText(12), QStringLiteral("04"), printer::numberText(500),
                                             QStringLiteral("0,850"), QStringLiteral("0,790"), QStringLiteral("15%"),
                                             QStringLiteral("8001234567890")}));
    // "VOLANTINO" in capitals is an article; an empty discount is 0%.
    EXPECT_EQ(testi.mid(20, 9).value(0), printer::numberText(456));
    EXPECT_EQ(testi.mid(20, 9).value(7), QStringLiteral("0%"));
    EXPECT_FALSE(testi.contains(QStringLiteral("SENZA CODICE")));
    EXPECT_TRUE(testi.contains(QStringLiteral("Taglio prezzo e Rifatturazione")));
    EXPECT_FALSE(testi.contains(QStringLiteral("SCONTO NON NUMERICO")));
    // The barcodes: 2, the code in six digits (the first six of a longer one), the EAN-8 check digit.
    QStringList codici;
    for (const printer::Op& op : d.ofKind(printer::Op::Text))
        if (op.barcode)
            codici << op.text;
    ASSERT_EQ(codici.size(), 43);
    EXPECT_EQ(codici.at(0), barre(QStringLiteral("2000123")));
    EXPECT_EQ(codici.at(2), barre(QStringLiteral("2123456")));
    // The titles come back at the top of the second page, the rows from 20 on.
    int titoliPagina2 = 0;
    for (const printer::Op& op : d.ofKind(printer::Op::Text)) {
        if (op.page == 2 && op.text == QLatin1String("Codpro")) {
            ++titoliPagina2;
            EXPECT_NEAR(op.y, 6, 0.01);
        }
        if (op.page == 2 && op.text == printer::numberText(2039)) {
            EXPECT_GT(op.y, 20);
        }
    }
    EXPECT_EQ(titoliPagina2, 1);
    // The row whose discount is no number is told.
    ASSERT_EQ(e.report.rejections.size(), 1);
    EXPECT_TRUE(e.report.rejections.first().message().contains(QStringLiteral("riga 7, colonna I (sconto)")));
    EXPECT_EQ(e.c3w, QStringLiteral("ARTICOLO 39"));

    // A second print is laid out as the first: the page counter is the print's own.
    const fogli::EsitoStampa ancora = fogli::stampoFoglioPromozioni(p, kFile, 1, 4000);
    EXPECT_EQ(p.lastDocument().texts(), testi);
}

// The cells of an article row are read as the imports read them: a figure followed by words is that figure,
// a cell of blanks alone is empty (0), a code that holds no figure (a date among them) prints no row, and a
// price or discount that is TRUE, FALSE or an error refuses its row.
TEST_F(Promozioni, TheCellsOfAnArticleRowAreReadAsTheImportsRead) {
    const QVariant v;
    const QString b = QStringLiteral(" ");
    ft::cartella(t, kFile, QStringLiteral("promozione"),
                 {{v, QStringLiteral("321 cod"), QStringLiteral("PREZZI CON PAROLE"), QStringLiteral("12 pz"), b, b,
                   QStringLiteral("0,85 EUR"), b, QStringLiteral("0,1 sconto"), QStringLiteral("8001234567890")},
                  {v, QStringLiteral("25/12/2026"), QStringLiteral("CODICE DATA"), 12, 4, 500, 0.85, 0.79, 0.15, v},
                  {v, 654, QStringLiteral("CESSIONE VERO"), 12, 4, 500, true, 0.79, 0.15, v},
                  {v, 655, QStringLiteral("SCONTO ERRATO"), 12, 4, 500, 0.85, 0.79, QStringLiteral("#VALUE!"), v}});
    printer::Printer& p = printer::current();
    p.setMode(printer::Printer::Mode::Recording);
    const fogli::EsitoStampa e = fogli::stampoFoglioPromozioni(p, kFile, 1, 4000);
    ASSERT_TRUE(e.report.error.isEmpty()) << e.report.error.toStdString();
    const QStringList testi = p.lastDocument().texts();
    const qsizetype riga = testi.indexOf(printer::numberText(321));
    ASSERT_GE(riga, 0) << testi.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(testi.mid(riga, 9), (QStringList{printer::numberText(321), QStringLiteral("PREZZI CON PAROLE"), printer::numberText(12),
                                               QStringLiteral("00"), printer::numberText(0), QStringLiteral("0,850"),
                                               QStringLiteral("0,000"), QStringLiteral("10%"), QStringLiteral("8001234567890")}));
    EXPECT_EQ(e.report.rowsWritten, 1);
    EXPECT_FALSE(testi.contains(QStringLiteral("CODICE DATA")));
    EXPECT_FALSE(testi.contains(printer::numberText(25)));
    const QStringList rifiutate = e.report.rejectionMessages();
    ASSERT_EQ(rifiutate.size(), 2) << rifiutate.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rifiutate.at(0).contains(QStringLiteral("riga 3, colonna G (cessione N): \"VERO\" non è un numero")))
        << rifiutate.at(0).toStdString();
    EXPECT_TRUE(rifiutate.at(1).contains(QStringLiteral("riga 4, colonna I (sconto): \"#VALUE!\" non è un numero")))
        << rifiutate.at(1).toStdString();
}

TEST_F(Promozioni, TheWindowsPrintAListedPromotionWorkbookAsPdf) {
    forms::Form* w = forms::show(QStringLiteral("lis06c"));
    ASSERT_NE(w, nullptr);
    auto* nome = w->findChild<QLineEdit*>(QStringLiteral("numfatw"));
    auto* stampa = w->findChild<QPushButton*>(QStringLiteral("Command5"));
    ASSERT_TRUE(nome && stampa);
    EXPECT_EQ(stampa->text(), QStringLiteral("Stampa Promozioni"));
    nome->setText(QStringLiteral("..\\promozioni\\promo.xlsx"));
    stampa->click();
    EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!!! Il file ")));
    EXPECT_TRUE(printer::current().lastPdfPath().isEmpty());

    nome->setText(QStringLiteral("promo.xlsx"));
    w->findChild<QLineEdit*>(QStringLiteral("finew"))->setText(QStringLiteral("3"));
    stampa->click();
    const QString pdf = printer::current().lastPdfPath();
    ASSERT_FALSE(pdf.isEmpty());
    const QString testo = pdfText(pdf);
    for (const char* atteso : {"Offerte Volantino di marzo", "Codpro", "Cessione N", "Codice VOSK", "PASTA DI SEMOLA DI GRANO DURO",
                               "0,850", "0,790", "15%", "8001234567890", "OLIO EXTRA VERGINE"})
        EXPECT_TRUE(testo.contains(QString::fromUtf8(atteso))) << atteso << "\n" << testo.toStdString();
    EXPECT_FALSE(testo.contains(QStringLiteral("TRAFILATA")));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("c1w"))->text(), QStringLiteral("456"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("c3w"))->text(), QStringLiteral("OLIO EXTRA VERGINE"));
}

TEST_F(Promozioni, ThePrintListsThePromotionFolderItReads) {
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"), {{1001, QVariant(), QStringLiteral("CAFFE")}});
    forms::Form* w = forms::show(QStringLiteral("lis06b"));
    ASSERT_NE(w, nullptr);
    auto* lista = w->findChild<QListWidget*>(QStringLiteral("File1"));
    auto* nome = w->findChild<QLineEdit*>(QStringLiteral("numfatw"));
    auto* stampa = w->findChild<QPushButton*>(QStringLiteral("Command5"));
    auto* importa = w->findChild<QPushButton*>(QStringLiteral("Command4"));
    ASSERT_TRUE(lista && nome && stampa && importa);
    const auto elenco = [lista] {
        QStringList nomi;
        for (int i = 0; i < lista->count(); ++i)
            nomi << lista->item(i)->text();
        return nomi;
    };
    const auto clic = [lista](int riga) {
        lista->setCurrentRow(riga);
        lista->itemClicked(lista->item(riga));
    };
    // At opening, the order workbooks of the data folder: one of them is no promotion to print.
    EXPECT_EQ(elenco(), QStringList{QStringLiteral("ordine.xlsx")});
    clic(0);
    stampa->click();
    EXPECT_EQ(t.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!!! Il file ordine.xlsx non è tra i file Excel della cartella C:\\vosk\\promozioni\\ ..."));
    EXPECT_TRUE(printer::current().lastPdfPath().isEmpty());
    // The list now holds the workbooks the print reads: one clicked there is printed.
    EXPECT_EQ(elenco(), QStringList{QStringLiteral("promo.xlsx")});
    clic(0);
    EXPECT_EQ(nome->text(), QStringLiteral("promo.xlsx"));
    w->findChild<QLineEdit*>(QStringLiteral("finew"))->setText(QStringLiteral("3"));
    t.dialogs().messages.clear();
    stampa->click();
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    const QString pdf = printer::current().lastPdfPath();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("PASTA DI SEMOLA DI GRANO DURO")));
    // Nothing picked: the print asks for a promotion of the list.
    nome->clear();
    stampa->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Scegliere nell'elenco la promozione da stampare ..."));

    // The import lists the order workbooks again; a promotion's name is no order workbook.
    nome->setText(QStringLiteral("promo.xlsx"));
    importa->click();
    EXPECT_EQ(elenco(), QStringList{QStringLiteral("ordine.xlsx")});
    EXPECT_EQ(t.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!!! Il file promo.xlsx non è tra i file Excel della cartella C:\\sorvel\\ ..."));
    EXPECT_EQ(ft::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
}
