// The inventory print of a 50,000-line count (or as many lines as the first argument says) written to a
// PDF file, beside its floor in the same run.
//
// The floor reads the month's rows through one prepared query on a connection already open (the same
// order: description, then the order counted in) and draws the same pages with QPainter on one QPdfWriter:
// the same headers, row lines, rules and totals, in the same fonts at the same places, the figures written
// with the old system's patterns and the totals kept in whole ten-thousandths. What both draw is checked as
// rows (every text with its page, place, font and size, every line), and the program's peak memory while
// it prints is given.
#include "benchutil.h"
#include "inventory/stampa.h"
#include "platform/printer.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

constexpr int kAnno = 2029;
constexpr int kMese = 3;

// The month's rows: descriptions of a few hundred kinds so that many share one, whole quantities, prices
// to the cent at the VAT rates of the shop; every fiftieth row an article the count did not find.
void riempio(sqlite3* h, int righe) {
    bench::exec(h, "BEGIN");
    bench::Stmt ins(h,
                    "INSERT INTO Inventario (anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, descrizione, iva, unitam, totrig, "
                    "ns) VALUES (?,?,?,?,1,?,?,?,?,?,?,?,?)");
    const int aliquote[3] = {4, 10, 22};
    for (int i = 1; i <= righe; ++i) {
        const bool trovato = i % 50 != 0;
        const QByteArray ean = bench::eanOf(i).toLatin1();
        const QByteArray descrizione = (trovato ? QStringLiteral("ARTICOLO %1 DI PROVA").arg((i * 7919) % 911, 3, 10, QLatin1Char('0'))
                                                : QStringLiteral("AAA Articolo non Trovato !!!!"))
                                           .leftJustified(30)
                                           .toLatin1();
        const QByteArray unitam = trovato ? QByteArray(i % 3 ? "PZ" : "CT") : QByteArray("00");
        const double quantita = 1 + i % 40;
        const double prezzo = trovato ? 0.5 + (i % 997) * 0.01 : 0;
        ins.bind(1, kAnno).bind(2, kMese).bind(3, trovato ? i % 100000 : 0).bind(4, ean).bind(5, prezzo).bind(6, quantita);
        ins.bind(7, trovato ? quantita : 0.0).bind(8, descrizione).bind(9, trovato ? aliquote[i % 3] : 0).bind(10, unitam);
        ins.bind(11, prezzo * quantita).bind(12, i).run();
    }
    bench::exec(h, "COMMIT");
}

// ---- the floor -------------------------------------------------------------------------------------

QString sinistra(const QString& s, int w) { return s.leftJustified(w, QLatin1Char(' '), true); }
QString destra(const QString& s, int w) { return s.rightJustified(w, QLatin1Char(' '), true); }
QString cifra(const QString& s, int w) { return s.rightJustified(w, QLatin1Char(' ')); }
QString spazi(int n) { return QString(n, QLatin1Char(' ')); }
QString testo(const bench::Stmt& q, int c) { return QString::fromUtf8(q.text(c), q.bytes(c)); }
QString intero(const bench::Stmt& q, int c) { return q.isNull(c) ? QString() : QString::number(q.int64(c)); }

// An amount of ten-thousandths to the cent, halves away from zero, with a point between thousands.
QString importo(qint64 decimillesimi) {
    const qint64 centesimi = (std::llabs(decimillesimi) + 50) / 100;
    QString intera = QString::number(centesimi / 100);
    for (qsizetype at = intera.size() - 3; at > 0; at -= 3)
        intera.insert(at, QLatin1Char('.'));
    return (decimillesimi < 0 && centesimi ? QStringLiteral("-") : QString()) + intera + QLatin1Char(',') +
           QString::number(centesimi % 100).rightJustified(2, QLatin1Char('0'));
}

// A sum of cents as the old runtime writes a number: a decimal comma only when there are cents, and no
// trailing zero ("217,8").
QString semplice(qint64 centesimi) {
    QString out = QString::number(centesimi / 100);
    if (const qint64 resto = centesimi % 100) {
        out += QLatin1Char(',') + QString::number(resto).rightJustified(2, QLatin1Char('0'));
        while (out.endsWith(QLatin1Char('0')))
            out.chop(1);
    }
    return out;
}

int floorStampa(sqlite3* h, const QString& pdf, const RecDatiazi& azienda, int anno, int mese, bench::Rows* disegnato) {
    const QString mono = QStringLiteral("Liberation Mono");
    bench::PdfFloor f(pdf, disegnato != nullptr);
    double y = 0;
    const auto stampo = [&](const QString& t) {
        f.text(0, y, t);
        y += f.lineSpacing();
    };
    const auto riga = [&] {
        y += 1;
        f.line(0, y, 16000, y);
    };
    const auto testataPagina = [&] {
        return QStringLiteral("                Inventario     mese  %1  Anno  %2                  Pag. %3").arg(mese).arg(anno).arg(f.pages);
    };
    const QString colonne = inventario::intestazioneColonne();

    bench::Stmt q(h,
                  "SELECT articolo, quantita, ean, descrizione, unitam, imballo, prezzo, iva, totrig, Colli FROM Inventario "
                  "WHERE anno = ? AND mese = ? ORDER BY descrizione, rowid");
    q.bind(1, anno).bind(2, mese);

    f.font(mono, 16, true);
    stampo(spazi(18) + QStringLiteral("***   STAMPA INVENTARIO   ***"));
    f.font(mono, 12, true);
    stampo(QStringLiteral("Cliente:") + azienda.codice.str() + QLatin1Char(' ') + azienda.nome.str() + QLatin1Char(' ') + azienda.nome2.str());
    stampo(spazi(7));
    stampo(testataPagina());
    f.font(mono, 8, true);
    riga();
    stampo({});
    stampo(colonne);
    riga();
    f.font(mono, 8, false);
    stampo({});

    int righe = 0, sullaPagina = 0;
    double colli = 0;
    qint64 imponibile = 0, iva = 0;
    while (q.row()) {
        ++righe;
        const double quantita = q.real(1);
        const qint64 totale = std::llround(q.real(8) * 10000);
        colli += quantita;
        imponibile += totale;
        iva += totale * q.int64(7) / 100;
        stampo(destra(intero(q, 0), 5) + spazi(1) + destra(testo(q, 3), 30) + spazi(7) + sinistra(testo(q, 2), 13) + spazi(2) +
               destra(intero(q, 5), 3) + spazi(3) + destra(testo(q, 4), 3) + spazi(1) + cifra(bench::formatted(quantita, 0, true, false), 9) +
               spazi(1) + cifra(bench::formatted(q.real(9), 0, true, false), 9) + spazi(2) +
               cifra(bench::formatted(q.real(6), 3, true, true), 9) + spazi(3) + cifra(importo(totale), 11) + spazi(3) +
               destra(intero(q, 7), 3));
        if (++sullaPagina == inventario::kRighePagina) {
            stampo({});
            riga();
            f.newPage();
            y = 0;
            stampo(testataPagina());
            stampo(colonne);
            riga();
            stampo({});
            sullaPagina = 0;
        }
    }
    riga();
    stampo({});
    f.font(mono, 10, true);
    stampo(spazi(3) + QStringLiteral("Totale Colli = ") + bench::formatted(colli, 0, true, false).leftJustified(11, QLatin1Char(' ')));
    // The grand total to the cent, halves to the even cent.
    const qint64 somma = imponibile + iva;
    qint64 centesimi = somma / 100;
    const qint64 resto = somma % 100;
    if (resto > 50 || (resto == 50 && centesimi % 2 != 0))
        ++centesimi;
    stampo(spazi(3) + QStringLiteral("Totale Imponibile = ") + importo(imponibile) + spazi(3) + QStringLiteral("Totale Iva = ") + importo(iva) +
           spazi(3) + QStringLiteral("Totale generale = ") + semplice(centesimi));
    f.finish();
    if (disegnato)
        *disegnato = f.drawn;
    return righe;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QGuiApplication app(argc, argv);
    const int righe = bench::sizeArgument(argc, argv, 50000);
    bench::Root root;
    auto& m = M();
    m.percorso_datinv = QStringLiteral("c:\\sorvel\\datinv.db");
    QString errore;
    if (!db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errore).isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    const QByteArray file = drive::realPath(m.percorso_datinv).toUtf8();
    sqlite3* h = bench::warm(file);
    riempio(h, righe);
    RecDatiazi azienda;
    azienda.codice = QStringLiteral("809");
    azienda.nome = QStringLiteral("BOTTEGA ROSSI");
    azienda.nome2 = QStringLiteral("VIA ROMA 1");

    // What the program draws, recorded once; its pages.
    bench::Rows registrato;
    int pagine = 0;
    bool stampato = false;
    if (!bench::recordedPrint([&](printer::Printer& registro) { stampato = inventario::stampoInventario(registro, kAnno, kMese, azienda).ok(); },
                              &registrato, &pagine) ||
        !stampato)
        return 1;

    const QString pdf = root.filePath(QStringLiteral("inventario.pdf"));
    double migliore = 1e18, floorMigliore = 1e18, memoria = 0;
    bench::Rows disegnato;
    int floorRighe = 0;
    for (int giro = 0; giro < 3; ++giro) {
        printer::Printer p;
        p.setOutputPath(pdf);
        inventario::EsitoStampa e;
        bench::resetPeak();
        migliore = std::min(migliore, bench::timeMs([&] { e = inventario::stampoInventario(p, kAnno, kMese, azienda); }));
        memoria = std::max(memoria, bench::peakMb());
        // The floor runs after the program has printed, under the allocator settings the printer leaves.
        floorMigliore = std::min(floorMigliore, bench::timeMs([&] {
            floorRighe = floorStampa(h, root.filePath(QStringLiteral("floor.pdf")), azienda, kAnno, kMese, nullptr);
        }));
        if (!e.ok() || e.righe != floorRighe || !QFileInfo::exists(pdf)) {
            std::fprintf(stderr, "inventory print failed: %s%s (%d rows)\n", qPrintable(e.errore), qPrintable(e.fine.error), e.righe);
            return 1;
        }
    }
    // What the floor draws, folded once outside the clock.
    floorStampa(h, root.filePath(QStringLiteral("floor.pdf")), azienda, kAnno, kMese, &disegnato);
    if (floorRighe != righe || !bench::sameRows(QStringLiteral("inventory print"), registrato, disegnato))
        return 1;
    const QString cosa = QStringLiteral("inventory print of %1 lines to PDF (%2 pages)").arg(bench::thousands(righe)).arg(pagine);
    bench::beside(cosa, migliore, floorMigliore);
    bench::memory(cosa, memoria);
    database::closeAll();
    return 0;
}
