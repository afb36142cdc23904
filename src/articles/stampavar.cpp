#include "articles/stampavar.h"

#include "import/records.h"
#include "platform/convert.h"

#include <QDate>

namespace stampavar {

namespace {

constexpr int kRighePerPagina = 65;
constexpr double kFineRiga = 14000;
// The listing was laid out for a wide form (87 columns of text, 65 records and 4 heading lines a page).
// On an A4 sheet Courier 12 would put the EAN past the right edge and the last records of each page past
// the bottom: at 10 points every column and every line is on the paper.
constexpr double kPunti = 10;

const QString& intestazioneColonne() {
    static const QString t = QStringLiteral(
        " Codice            Descrizione              U.M.  Imb.  Iva     Prezzo     Codice Ean");
    return t;
}

QString oggi() { return conv::formatDate(QDate::currentDate()); }

void riga(printer::Printer& p, double fino) {
    const double y = p.currentY() + 1;
    p.line(0, y, fino, y);
}

}  // namespace

std::optional<QStringList> leggoFile(const QString& path, QString* error) {
    static const imports::Layout layout = imports::Layout{
        {.name = "codice", .start = 1, .length = 6},
        {.name = "descrizione", .start = 7, .length = 30},
        {.name = "um", .start = 37, .length = 2},
        {.name = "imballo", .start = 39, .length = 3},
        {.name = "iva", .start = 42, .length = 2},
        {.name = "prezzo", .start = 44, .length = 7},
        {.name = "ean", .start = 51, .length = 13},
    }.width(63).keepBlankLines();
    imports::RecordReader reader(layout);
    if (!reader.open(path)) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    // Every line is printed as it stands: a record a CR cut would print as two lines of wrong columns, so
    // the file is not printed.
    QStringList out;
    const QString refusal = imports::eachLineAsItStands(reader, path, QStringLiteral("la stampa non è stata fatta"),
                                                        [&](const imports::Record& r) { out << r.raw(); });
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return std::nullopt;
    }
    return out;
}

QString rigaStampata(const QString& record) {
    const QString r = record.left(63).leftJustified(63, QLatin1Char(' '));
    const QString prezzo = conv::format(conv::val(r.mid(43, 7)), QStringLiteral("###,###"));
    QString out = r.mid(0, 6) + QLatin1Char(' ') + r.mid(6, 30) + QString(8, QLatin1Char(' ')) + r.mid(36, 2) +
                  QString(3, QLatin1Char(' ')) + r.mid(38, 3) + QString(3, QLatin1Char(' ')) + r.mid(41, 2) +
                  QString(5, QLatin1Char(' ')) + prezzo.rightJustified(7, QLatin1Char(' ')) +
                  QString(4, QLatin1Char(' ')) + r.mid(50, 13);
    return out.leftJustified(130, QLatin1Char(' '));
}

printer::EndResult stampa(printer::Printer& p, const QStringList& records, const progress::Callback& progress) {
    p.scaleTwips();
    p.setFontSize(kPunti);
    p.setFontName(QStringLiteral("Courier"));
    p.setFontSize(kPunti);

    p.print(QStringLiteral(" Stampa Variazioni Articoli    del ") + oggi() +
            QStringLiteral("                              Pag. ") + QString::number(p.page()));
    p.print(intestazioneColonne());
    riga(p, kFineRiga);
    p.print();

    int conta = 0;
    progress::Ticker ticker(progress, records.size());
    for (const QString& record : records) {
        ++conta;
        p.print(rigaStampata(record));
        if (conta == kRighePerPagina) {
            p.newPage();
            p.print(QStringLiteral(" Stampa Variazioni Articoli    del") + oggi() + QStringLiteral("                Pag. ") +
                    QString::number(p.page()));
            p.print(intestazioneColonne());
            riga(p, p.scaleWidth());
            p.print();
            conta = 0;
        }
        ticker.step();
    }
    riga(p, kFineRiga);
    return p.endDoc();
}

}  // namespace stampavar
