/*
 * Turns a terminal's count file into Inventario rows for one year and month. periodo checks the
 * typed year and month before anything runs. importa opens datinv.db, fills a terminali::Fonte
 * from a Variante and hands a RigheInventario to the pipeline. The pipeline calls apri once,
 * accogli for each record and chiudi at the end. apri prepares the one insert statement kept in
 * scrivo_ and, when rows are numbered, seeds ns_ from the month's highest line. accogli binds and
 * runs that statement, and chiudi reports the last number and drops it. The telxon, meteor and
 * eacq factories build their Variante once and hand out references to it.
 */
#include "inventory/conteggio.h"

#include "db/schema.h"
#include "import/run.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "terminals/registry.h"

#include <cmath>
#include <limits>

namespace inventario {

namespace {

// A whole number typed in a box: digits only, blanks around them allowed.
bool intero(const QString& testo, int* valore) {
    // Blanks are trimmed first and at most five characters are allowed, so toInt always fits an
    // int. Traces: " 2024 " gives 2024, while "12a" and "-3" fail.
    const QString t = testo.trimmed();
    if (t.isEmpty() || t.size() > 5)
        return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *valore = t.toInt();
    return true;
}

}  // namespace

Periodo periodo(const QString& anno, const QString& mese) {
    Periodo p;
    if (anno.isEmpty() || mese.isEmpty()) {
        p.vuoto = true;
        return p;
    }
    // A box holding only blanks is not empty, so it ends up here as an error and not as vuoto.
    // Traces: year "40000" passes intero but exceeds 32767, and month "13" fails the range.
    if (!intero(anno, &p.anno) || !intero(mese, &p.mese) || p.anno < 1 || p.anno > std::numeric_limits<int16_t>::max() || p.mese < 1 || p.mese > 12)
        p.errore = QStringLiteral("ATTENZIONE !!!! L'anno e il mese dell'inventario devono essere numeri interi, il mese da 1 a 12.");
    return p;
}

// ---- the rows ---------------------------------------------------------------------------------------

RigheInventario::RigheInventario(int anno, int mese, Scelte scelte, QString file, VerificaArticolo verifica)
    : anno_(anno), mese_(mese), scelte_(scelte), file_(std::move(file)), verifica_(std::move(verifica)) {}

RigheInventario::~RigheInventario() = default;

bool RigheInventario::apri(imports::ImportRun& run, terminali::Esito&) {
    QSqlDatabase db = run.database();
    if (scelte_.numera) {
        // The numbering goes on from the month's highest line; rows the other counts wrote carry none.
        database::Statement ultimo(db, QStringLiteral("SELECT COALESCE(MAX(ns), 0) FROM Inventario WHERE anno = ? AND mese = ?"));
        if (!ultimo.exec({anno_, mese_}))
            return run.fail(ultimo.lastError());
        ns_ = ultimo.next() ? int(ultimo.int64(0)) : 0;
        ultimo.reset();
    }
    // The binds in accogli follow this field order by index, and index 12 (ns) exists only in the
    // numbering form.
    const QString campi = QStringLiteral("anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, descrizione, iva, unitam, totrig");
    scrivo_ = std::make_unique<database::Statement>(
        db, scelte_.numera ? QStringLiteral("INSERT INTO Inventario (%1, ns) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(campi)
                           : QStringLiteral("INSERT INTO Inventario (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)").arg(campi));
    if (!scrivo_->isValid())
        return run.fail(scrivo_->lastError());
    return true;
}

// A record whose article is not found is still written, with kNonTrovato, unit "00" and zero
// price, VAT, colli and totrig. Only a found article goes through the checks.
bool RigheInventario::accogli(imports::ImportRun& run, const terminali::Elemento& el, terminali::Esito& e) {
    const imports::Resolved& r = el.risolto;
    const double quantita = el.voce.quantita;
    QString descrizione = QString::fromLatin1(kNonTrovato);
    QString unitam = QStringLiteral("00");
    Currency prezzo;
    int iva = 0;
    double colli = 0;
    double totrig = 0;
    if (r.article) {
        std::optional<imports::Problem> problema = verifica_ ? verifica_(el) : std::nullopt;
        // Written as !(x < limit) so that a NaN amount is refused too, not only a large one.
        if (!problema && !(std::fabs(r.article->przart.toDouble() * quantita) < Currency::kMostUnits))
            problema = imports::Problem{QStringLiteral("quantita"),
                                        QStringLiteral("l'importo della riga (quantità per prezzo) è fuori dai limiti del campo")};
        // The refused record is named in the report and true keeps the run going. It takes no line
        // number and is not counted as written.
        if (problema) {
            e.report.reject(file_, el.voce.riga, problema->field, problema->reason, el.voce.record);
            return true;
        }
        const imports::Article& a = *r.article;
        descrizione = a.desart;
        unitam = a.umart;
        prezzo = a.przart;
        iva = a.ivart;
        colli = quantita;
        totrig = (prezzo * quantita).toDouble();
    }
    if (scelte_.numera) {
        // The check comes before the increment, so the last row written carries kMaxRighe, and one
        // more record fails the whole run.
        if (ns_ >= kMaxRighe)
            return run.fail(QStringLiteral("L'inventario del mese %1/%2 ha raggiunto il numero massimo di righe (%3): il file del "
                                           "terminalino ne contiene di più.")
                                .arg(mese_)
                                .arg(anno_)
                                .arg(kMaxRighe));
        ++ns_;
    }
    database::Statement& s = *scrivo_;
    s.bindInt64(0, anno_);
    s.bindInt64(1, mese_);
    s.bindInt64(2, scelte_.articoloDaCodean ? r.articleCode : 0);
    // Each text is padded or cut to its column width: the key to 13, the description to 30 and the
    // unit to 2.
    s.bindText(3, r.key.leftJustified(13, QLatin1Char(' '), true));
    // imballo is always 1.
    s.bindInt64(4, 1);
    s.bindDouble(5, prezzo.toDouble());
    s.bindDouble(6, quantita);
    s.bindDouble(7, colli);
    s.bindText(8, descrizione.leftJustified(30, QLatin1Char(' '), true));
    s.bindInt64(9, iva);
    s.bindText(10, unitam.leftJustified(2, QLatin1Char(' '), true));
    s.bindDouble(11, totrig);
    if (scelte_.numera)
        s.bindInt64(12, ns_);
    if (!s.exec())
        return run.fail(s.lastError());
    ++e.report.rowsWritten;
    return true;
}

bool RigheInventario::chiudi(imports::ImportRun&, terminali::Esito& e) {
    // Without numbering, ns_ never moves from 0, so righeUltimo is 0.
    e.righeUltimo = ns_;
    scrivo_.reset();
    return true;
}

// ---- the counts -------------------------------------------------------------------------------------

const Variante& telxon() {
    // A function-local static is built once, on the first call. The reference stays valid for the
    // rest of the program, which Fonte::regola relies on.
    static const Variante v = [] {
        Variante t;
        t.regola = terminali::regolaTelxon();
        t.codice = terminali::codiceEsatto();
        return t;
    }();
    return v;
}

// There are two static variants, one for each METEOR layout, and they differ only in the record
// rule.
const Variante& meteor(bool tracciatoArticolo) {
    static const auto fatta = [](terminali::Meteor tracciato) {
        Variante m;
        m.regola = terminali::regolaMeteor(tracciato);
        m.codice = terminali::codiceEsatto();
        m.saltaQuantitaZero = true;
        return m;
    };
    static const Variante conteggio = fatta(terminali::Meteor::Conteggio);
    static const Variante articolo = fatta(terminali::Meteor::Articolo);
    return tracciatoArticolo ? articolo : conteggio;
}

const Variante& eacq() {
    static const Variante v = [] {
        Variante e;
        e.regola = terminali::regolaEacq();
        e.codice = terminali::codiceEacq();
        e.saltaQuantitaZero = true;
        e.avanzamento = terminali::Avanzamento::PassoCiclico;
        e.avanzaSoloPresi = true;
        e.scelte.articoloDaCodean = true;
        return e;
    }();
    return v;
}

terminali::Esito importa(const Variante& v, const QString& file, int anno, int mese, const progress::Callback& progresso) {
    const auto& m = M();
    terminali::Esito e;
    QString errore;
    // The count database comes with the program's first start; one lost since is made again, empty.
    if (!db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errore).isOpen()) {
        e.report.error = errore;
        return e;
    }
    terminali::Fonte f;
    f.file = file;
    // Fonte keeps a pointer to the Variante's rule, so v must live until terminali::importa
    // returns.
    f.regola = &v.regola;
    f.codice = v.codice;
    f.saltaQuantitaZero = v.saltaQuantitaZero;
    f.avanzamento = v.avanzamento;
    f.avanzaSoloPresi = v.avanzaSoloPresi;
    f.archivio = m.percorso_datinv;
    if (v.articoliDati)
        f.consultato = m.percorso_dati;
    if (v.cancellaFile)
        f.cancella = {file};
    // righe lives on the stack for the whole terminali::importa call that uses it.
    RigheInventario righe(anno, mese, v.scelte, file, v.verifica);
    return terminali::importa(f, righe, progresso);
}

QString fileTelxon(const RecDatiazi& r) {
    // The outlet code is used as stored, blanks included.
    return M().prefisso_invent + QStringLiteral("00") + r.codice.str() + QStringLiteral(".DAT");
}

bool tracciatoArticolo() { return M().codice_fat == 809; }

QString fileMeteor() {
    return M().unita_disco + (tracciatoArticolo() ? QStringLiteral("\\meteor\\dati1.dat") : QStringLiteral("\\meteor\\inve1.dat"));
}

QString messaggioManca(const QString& file) {
    // An empty name gets the terminal message, and a named file gets messaggioD with that name.
    return file.isEmpty() ? terminali::messaggioTerminalino(file) : terminali::messaggioD(file);
}

}  // namespace inventario
