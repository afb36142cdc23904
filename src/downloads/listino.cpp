#include "downloads/listino.h"

#include "import/batchreader.h"
#include "platform/codec.h"
#include "platform/database.h"

namespace listino {

namespace {

// Fixed values every record writes go into the statements as literals: nothing to bind per row.
#define DATA_ZERO "'1899-12-30'"
#define DESSOT "'                    '"
#define DESFOR "'                                   '"
constexpr int kScala = 20000;

struct Cols {
    imports::Col codice, descrizione, imballo, iva, prezzo, ean, gruppo, dal, al, settore;
};

const Cols& cols() {
    static const Cols c{layout().col("codice"), layout().col("descrizione"), layout().col("imballo"), layout().col("iva"),
                        layout().col("prezzo"), layout().col("ean"),         layout().col("gruppo"),  layout().col("dal"),
                        layout().col("al"),     layout().col("settore")};
    return c;
}

// The bar's counter: while the records are applied it follows the part of the file read; in the sweep it
// is raised by a step and wraps past 20000, as the window shows it.
class Contatore {
public:
    explicit Contatore(imports::ImportRun& run) : run_(run) {}
    void passo(qint64 conteggio) { step_ = conteggio > 0 ? Currency::fromDouble(double(kScala) / double(conteggio)) : Currency(); }
    bool azzera() { valore_ = Currency(); return vai(); }
    bool segue(qint64 letti, qint64 totale) {
        valore_ = Currency::fromRaw(totale > 0 ? qint64(kScala) * 10000 * letti / totale : 0);
        return vai();
    }
    bool avanza() {
        valore_ += step_;
        if (valore_ > Currency::fromRaw(qint64(kScala) * 10000))
            valore_ = Currency();
        return vai();
    }
    bool fine() { valore_ = Currency::fromRaw(qint64(kScala) * 10000); return vai(); }

private:
    bool vai() { return run_.moveTo(valore_.raw() / 10000); }
    imports::ImportRun& run_;
    Currency step_;
    Currency valore_;
};

}  // namespace

const imports::Layout& layout() {
    using imports::Kind;
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("codice"), .start = 1, .length = 9, .kind = Kind::Whole},
        {.name = QStringLiteral("descrizione"), .start = 10, .length = 30},
        {.name = QStringLiteral("imballo"), .start = 42, .length = 3, .kind = Kind::Number},
        {.name = QStringLiteral("iva"), .start = 45, .length = 2, .kind = Kind::Number},
        {.name = QStringLiteral("prezzo"), .start = 47, .length = 7, .kind = Kind::Number},
        {.name = QStringLiteral("ean"), .start = 54, .length = 13},
        {.name = QStringLiteral("gruppo"), .start = 67, .length = 20},
        {.name = QStringLiteral("dal"), .start = 154, .length = 10},
        {.name = QStringLiteral("al"), .start = 164, .length = 10},
        {.name = QStringLiteral("settore"), .start = 182, .length = 1},
    }.width(256).minLength(kLunghezzaMinima);
    return l;
}

bool record(const imports::Record& r, Record& out) {
    const Cols& c = cols();
    const imports::Got<qint64> codice = r.whole(c.codice);
    if (!codice || codice.value > INT32_MAX || codice.value < INT32_MIN)
        return false;
    out.codice = int32_t(codice.value);
    r.textInto(c.descrizione, out.descrizione);
    // The lenient values, 0 for a field past what its columns hold (check() rejects such a line).
    out.imballo = r.number(c.imballo).value;
    out.iva = int(conv::roundHalfEven(r.number(c.iva).value));
    out.prezzo = Currency::fromRaw(conv::roundHalfEven(r.number(c.prezzo).value));
    r.textInto(c.ean, out.ean);
    r.textInto(c.gruppo, out.gruppo);
    r.textInto(c.dal, out.validoDal);
    r.textInto(c.al, out.validoAl);
    r.textInto(c.settore, out.settore);
    return true;
}

std::optional<Record> parse(const QString& line) {
    imports::RecordReader reader(layout());
    reader.setData(codec::encode(line), QStringLiteral("riga"));
    imports::Record r;
    Record out;
    if (!reader.next(r) || !record(r, out))
        return std::nullopt;
    return out;
}

QString nomeFile(const QString& codListino) {
    return codListino == QStringLiteral("33") ? QStringLiteral("agelisrusel.txt") : QStringLiteral("lisrusel.txt");
}

QString scartate(int righe, int promozioni, bool nonModificate) {
    QStringList parti;
    if (righe > 0)
        parti << (righe == 1 ? QStringLiteral("1 riga del listino scartata") : QStringLiteral("%1 righe del listino scartate").arg(righe)) +
                     QStringLiteral(": gli articoli non presenti nel listino non sono stati eliminati");
    if (promozioni > 0)
        parti << (promozioni == 1 ? QStringLiteral("1 riga delle promozioni scartata")
                                  : QStringLiteral("%1 righe delle promozioni scartate").arg(promozioni)) +
                     (nonModificate ? QStringLiteral(": le promozioni non sono state modificate") : QString());
    return QStringLiteral("Elaborazione terminata con ") + parti.join(QStringLiteral("; "));
}

int32_t percentuale(Currency vecchio, Currency nuovo) {
    const Currency variazione = nuovo - vecchio;
    const Currency perc = Currency::fromDouble(variazione.toDouble() / vecchio.toDouble() * 100.0);
    return conv::wholePart32(conv::val(conv::str(perc.toDouble()).left(6)));
}

Result aggiorna(QSqlDatabase db, const Options& o, const progress::Callback& progress) {
    Result res;
    imports::ImportReport& rep = res.report;
    const bool manuale = o.variante == Variante::Manuale;
    const auto finish = [&](const QString& stato) {
        res.stato = stato;
        if (progress)
            progress(0, 0, stato);
        return res;
    };
    const auto failed = [&]() {
        if (rep.cancelled)
            return finish(QStringLiteral("Aggiornamento interrotto: gli articoli non sono stati modificati"));
        return finish(QStringLiteral("Aggiornamento non riuscito (%1): gli articoli non sono stati modificati").arg(rep.error));
    };

    imports::ImportRun run(db, rep, progress);
    run.setTotal(kTotale);
    run.status(QStringLiteral("Controllo archivio.... attendere prego "));

    // The file is read once, a batch at a time, and each record is applied as it is read, inside the
    // update's transaction: a file without one record is found at its end, and then nothing is kept.
    imports::BatchReader reader(layout(), &rep);
    if (!reader.open(o.file))
        return finish(kNonRiuscita);
    imports::Record r;

    // A page cache of fixed size that holds what one update changes keeps the engine from writing
    // pages out half-way; the connection's own size comes back when the update ends.
    struct Cache {
        QSqlDatabase db;
        QVariant before;
        explicit Cache(QSqlDatabase d) : db(d) {
            QSqlQuery q = database::select(db, QStringLiteral("PRAGMA cache_size"));
            if (q.next())
                before = q.value(0);
            database::exec(db, QStringLiteral("PRAGMA cache_size = -8192"));
        }
        ~Cache() {
            if (before.isValid())
                database::exec(db, QStringLiteral("PRAGMA cache_size = %1").arg(before.toLongLong()));
        }
    } cache(db);
    if (!run.begin())
        return failed();
    const auto exec = [&](const char* sql) { return run.exec(QString::fromLatin1(sql)); };
    Contatore contatore(run);

    // Every article the file does not confirm is withdrawn at the end. Rather than marking each row
    // first, the update keeps the codes it met and remembers where the old rows end: a row added during
    // the update (a new article, a promotion article) is never withdrawn.
    if (!exec("CREATE TEMP TABLE IF NOT EXISTS listino_visti (codart INTEGER PRIMARY KEY)") ||
        !exec("DELETE FROM temp.listino_visti"))
        return failed();
    int64_t ultimaRigaVecchia = 0;
    {
        database::Statement maxRow(db, QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM articolo"));
        bool found = false;
        if (!run.seek(maxRow, &found))
            return failed();
        if (found)
            ultimaRigaVecchia = maxRow.int64(0);
    }
    if (!contatore.azzera())
        return failed();
    if (!exec("DELETE FROM variazioni") || !exec("DELETE FROM codean"))
        return failed();

    if (!run.status(QStringLiteral("AGGIORNAMENTO ARTIICOLI IN CORSO...")) ||
        !run.status(QStringLiteral("Aggiornamento Listino in corso ... Attendere prego")))
        return failed();

    // The first article to carry an EAN gets its codean row: sought first, then added (one statement that
    // reads the table it writes would copy what it reads, for every record).
    database::Statement eanSeek(db, QStringLiteral("SELECT 1 FROM codean WHERE eanare = ?1"));
    database::Statement eanAdd(db, QStringLiteral("INSERT INTO codean (eanare, statoe, codare) VALUES (?1, '', ?2)"));
    // A confirmed article loses its offer (the promotion import sets the offers again); the manual
    // import leaves offers alone.
    const QByteArray offerta = manuale ? QByteArray() : QByteArray(", fl1art = 0, przoff = 0, data1 = " DATA_ZERO ", data2 = " DATA_ZERO);
    // Most articles come back exactly as the last update left them: one look-up finds the row, its
    // price, and whether anything the record writes would change it; such a row is not written again.
    const QByteArray offertaUguale = manuale ? QByteArray()
        : QByteArray(" AND fl1art IS 0 AND przoff IS 0 AND data1 IS " DATA_ZERO " COLLATE BINARY AND data2 IS " DATA_ZERO " COLLATE BINARY");
    const QByteArray seek =
        "SELECT rowid, przart, (przart IS ?5 AND desart IS ?2 COLLATE BINARY AND umart IS 'CT' COLLATE BINARY"
        " AND imbart IS ?3 AND ivart IS ?4 AND ea1art IS ?6 COLLATE BINARY AND fl3art IS 'Si' COLLATE BINARY"
        " AND desgru IS ?7 COLLATE BINARY AND dessot IS " DESSOT " COLLATE BINARY AND desfor IS " DESFOR " COLLATE BINARY"
        " AND tipges IS 'M' COLLATE BINARY AND tipart IS ?8 COLLATE BINARY AND stato IS '' AND marchio IS ''"
        " AND codrep IS 0 AND przpub IS 0 AND Colli IS NULL" + offertaUguale + ") FROM articolo WHERE codart = ?1";
    database::Statement artSeek(db, QString::fromLatin1(seek));
    database::Statement seen(db, QStringLiteral("INSERT OR IGNORE INTO temp.listino_visti (codart) VALUES (?1)"));
    database::Statement artAdd(db, QStringLiteral(
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
        " dessot, desfor, tipges, tipart, marchio, codrep, przpub)"
        " VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, 'Si', ?7, " DESSOT ", " DESFOR ", 'M', ?8, '', 0, 0)"));
    const QByteArray set =
        "UPDATE articolo SET Colli = NULL, desart = ?2, umart = 'CT', imbart = ?3, ivart = ?4, przart = ?5,"
        " ea1art = ?6, fl3art = 'Si', desgru = ?7, dessot = " DESSOT ", desfor = " DESFOR ", tipges = 'M', tipart = ?8,"
        " stato = '', marchio = '', codrep = 0, przpub = 0" + offerta + " WHERE rowid = ?1";
    database::Statement artSet(db, QString::fromLatin1(set));
    database::Statement varAdd(db, QStringLiteral(
        "INSERT INTO variazioni (codart, stato, Colli, desart, umart, imbart, ivart, przart, przvec, perc, ea1art,"
        " fl3art, desgru, dessot, desfor, tipges, tipart)"
        " VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, ?7, ?8, 'Si', ?9, " DESSOT ", " DESFOR ", 'M', ?10)"));
    database::Statement varSeen(db, QStringLiteral("SELECT 1 FROM variazioni WHERE codart = ?1 LIMIT 1"));
    if (!run.prepared({&eanSeek, &eanAdd, &seen, &artSeek, &artAdd, &artSet, &varAdd, &varSeen}))
        return failed();

    const QString settoreManuale = QStringLiteral("S");
    // The record being read and the last one written: swapped when a record is taken, so that each
    // record's strings are written into the storage of one taken two records before.
    Record letto, ultimo;
    while (reader.next(r)) {
        // A line without an article code is a heading or a trailer: listed, and passed over as ever. A
        // line with one that is cut short or holds a number no honest list holds is a damaged article
        // line: listed, and counted, since its article must not be taken for withdrawn. So is each piece
        // of a line a CR cut, whatever its first columns hold: the record may have been an article's.
        const imports::Got<qint64> codice = r.whole(cols().codice);
        if (!codice && !r.isSplitPiece()) {
            reader.reject(r, QStringLiteral("codice"), codice.problem);
            continue;
        }
        if (const std::optional<imports::Problem> p = r.check()) {
            reader.reject(r, p->field, p->reason);
            ++res.scartate;
            continue;
        }
        if (!record(r, letto)) {
            reader.reject(r, QStringLiteral("codice"), QStringLiteral("codice fuori dai limiti"));
            ++res.scartate;
            continue;
        }
        ++res.record;
        if (!contatore.segue(reader.position(), reader.size()))
            return failed();
        const Record& rec = letto;
        const QString& settore = manuale ? settoreManuale : rec.settore;
        const double prezzo = rec.prezzo.toDouble();

        // A code of 0 or below names no article: its EAN's row is left for the first article that carries
        // it, so that the EAN finds that article.
        const bool articolo = rec.codice > 0;
        bool eanKnown = false;
        if (articolo && !run.seek(eanSeek, &eanKnown, rec.ean))
            return failed();
        eanSeek.reset();
        if ((articolo && !eanKnown && !run.exec(eanAdd, rec.ean, rec.codice)) || !run.exec(seen, rec.codice))
            return failed();

        bool exists = false;
        if (!run.seek(artSeek, &exists, rec.codice, rec.descrizione, rec.imballo, rec.iva, prezzo, rec.ean, rec.gruppo, settore))
            return failed();
        const int64_t rowid = exists ? artSeek.int64(0) : 0;
        const bool uguale = exists && artSeek.int64(2) == 1;
        const Currency vecchio = exists && !uguale ? Currency::fromDouble(artSeek.real(1)) : Currency();
        artSeek.reset();
        if (uguale) {
            ++rep.rowsWritten;
            std::swap(letto, ultimo);
            continue;
        }

        const bool nuovo = !exists;
        if (nuovo || vecchio != rec.prezzo) {
            bool add = true;
            if (manuale) {
                // A code met twice in the file gets one variazioni row.
                bool seenBefore = false;
                if (!run.seek(varSeen, &seenBefore, rec.codice))
                    return failed();
                varSeen.reset();
                add = !seenBefore;
            }
            if (add) {
                const QVariant perc = nuovo ? QVariant(qint64(100))
                                     : vecchio != Currency() ? QVariant(qint64(percentuale(vecchio, rec.prezzo)))
                                                             : QVariant();
                if (!run.exec(varAdd, rec.codice, rec.descrizione, rec.imballo, rec.iva, prezzo, vecchio.toDouble(), perc, rec.ean,
                              rec.gruppo, settore))
                    return failed();
                ++(nuovo ? res.nuovi : res.variati);
            }
        }

        if (!run.exec(nuovo ? artAdd : artSet, nuovo ? int64_t(rec.codice) : rowid, rec.descrizione, rec.imballo, rec.iva, prezzo,
                      rec.ean, rec.gruppo, settore))
            return failed();
        ++rep.rowsWritten;
        std::swap(letto, ultimo);
    }

    res.righe = reader.lines();
    if (res.record == 0) {
        rep.fail(QStringLiteral("nessun articolo nel file"), imports::ErrorKind::Input);
        return finish(kNonRiuscita);
    }

    // The validity dates of the outlet's price list. A fresh database holds no listini row: the
    // outlet's list gets one here, or its dates would never be stored nor shown.
    if (!o.codListino.trimmed().isEmpty()) {
        database::Statement addList(db, QStringLiteral(
            "INSERT INTO listini (codlis, dsclistino) SELECT ?1, ?2"
            " WHERE NOT EXISTS (SELECT 1 FROM listini WHERE codlis = ?1)"));
        if (!run.exec(addList, o.codListino, QStringLiteral("Listino ") + o.codListino.trimmed()))
            return failed();
    }
    database::Statement dates(db, QStringLiteral(
        "UPDATE listini SET note = ?1, datafine = ?2"
        " WHERE rowid = (SELECT rowid FROM listini WHERE codlis = ?3 ORDER BY rowid LIMIT 1)"));
    if (!run.exec(dates, ultimo.validoDal, ultimo.validoAl, o.codListino))
        return failed();

    // The sweep walks the articles as the price list left them: the last one it visits is never an
    // article the promotion import adds afterwards.
    {
        database::Statement lastRow(db, QStringLiteral("SELECT codart FROM articolo ORDER BY rowid DESC LIMIT 1"));
        bool found = false;
        if (!run.seek(lastRow, &found))
            return failed();
        if (found)
            res.ultimoCodice = int32_t(lastRow.int64(0));
    }

    if (!manuale && o.promozioni) {
        if (!run.status(QStringLiteral("Aggiorno promozioni ...")))
            return failed();
        QString err;
        if (!o.promozioni(db, progress, &err, &res.promozioni)) {
            if (err.isEmpty())
                rep.cancelled = true;
            else
                run.fail(err);
            return failed();
        }
    }

    // With article lines rejected the file does not say which articles are withdrawn: a damaged line's
    // article would be swept as if the list no longer held it. The articles stay, and the status says so.
    if (res.scartate > 0) {
        if (manuale)
            run.deleteAfterCommit(o.file);
        const qsizetype avvisi = rep.warnings.size();
        if (!run.commit())
            return failed();
        QString stato = scartate(res.scartate, res.promozioni.scartate, res.promozioni.nonModificate);
        if (rep.warnings.size() > avvisi)
            stato += QStringLiteral("; ") + rep.warnings.mid(avvisi).join(QStringLiteral("; "));
        return finish(stato);
    }

    if (!run.status(QStringLiteral("Pulizia Listini ...")) || !contatore.azzera())
        return failed();
    {
        database::Statement count(db, QStringLiteral("SELECT COUNT(*) FROM articolo WHERE tipges = 'M'"));
        bool found = false;
        if (!run.seek(count, &found))
            return failed();
        contatore.passo(res.righe + (found ? count.int64(0) : 0));
    }
    // The sweep: the old rows the file did not confirm, with their EAN codes.
    database::Statement withdrawEan(db, QStringLiteral(
        "DELETE FROM codean WHERE codare IN (SELECT codart FROM articolo WHERE rowid <= ?1"
        " AND codart NOT IN (SELECT codart FROM temp.listino_visti))"));
    if (!run.exec(withdrawEan, ultimaRigaVecchia) || !contatore.avanza())
        return failed();
    database::Statement withdraw(db, QStringLiteral(
        "DELETE FROM articolo WHERE rowid <= ?1 AND codart NOT IN (SELECT codart FROM temp.listino_visti)"));
    if (!run.exec(withdraw, ultimaRigaVecchia))
        return failed();
    res.eliminati = withdraw.numRowsAffected();
    if (!exec("DELETE FROM temp.listino_visti"))
        return failed();
    if (!contatore.fine() || !run.status(QStringLiteral("Pulizia Listino terminata....")))
        return failed();
    if (manuale)
        run.deleteAfterCommit(o.file);
    const qsizetype avvisi = rep.warnings.size();
    if (!run.commit())
        return failed();
    // The articles are kept; a file left behind is told, so it is not taken for one still to import, and so
    // are promotion lines left out, as the list's own are: an update that kept no promotion of its file did
    // not end well, whatever became of the articles.
    const bool promozioniScartate = res.promozioni.scartate > 0;
    const QString stato = promozioniScartate ? scartate(0, res.promozioni.scartate, res.promozioni.nonModificate) : kTerminata;
    if (rep.warnings.size() > avvisi)
        return finish(stato + (promozioniScartate ? QStringLiteral("; ") : QStringLiteral(", ma: ")) +
                      rep.warnings.mid(avvisi).join(QStringLiteral("; ")));
    return finish(stato);
}

}  // namespace listino
