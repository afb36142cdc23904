// The Cipherlab terminals: the 8000 (trxc8000), whose lines are a code and a quantity separated by a
// comma, with an append of its own, and the 8001 (trxc8001), whose order lines are "R" records.
#include "app/modulo1.h"
#include "import/records.h"
#include "platform/mdbsource.h"
#include "terminals/models/models.h"

namespace terminali {

namespace {

// A whole line of 40 characters, from which the rule takes what it needs.
imports::Layout rigaDi40() {
    return imports::Layout{{.name = QStringLiteral("riga"), .start = 1, .length = 40}}.width(40).keepBlankLines();
}

// The Cipherlab 8000 record: the code is what stands before the first comma, as it stands (a code of eight
// characters, an EAN-8, gets five zeros in front); the quantity is the number in the five characters
// after the comma. A line without a comma has no code and no quantity.
RegolaRecord regolaCipherlab8000() {
    RegolaRecord r;
    r.layout = rigaDi40();
    r.voci = [](const imports::Record& rec, QList<Voce>& voci) {
        Voce v;
        v.riga = rec.line();
        v.record = rec.raw();
        const qsizetype virgola = v.record.indexOf(QLatin1Char(','));
        if (virgola >= 0) {
            v.codice = v.record.left(virgola);
            if (v.codice.size() == 8)
                v.codice.prepend(QStringLiteral("00000"));
            if (!quantitaTrovata(rec, QStringView(v.record).mid(virgola + 1, 5), &v.quantita))
                return;
        }
        voci.append(v);
    };
    r.unaPerRecord = true;
    return r;
}

// The Cipherlab 8001 record: "R" in column 1 marks an order line (every other line is left out), its code
// is in columns 2 to 14, its quantity the number in columns 17 to 20.
const Colonne kCipherlab8001{.larghezza = 40, .codice = 2, .lunghezzaCodice = 13, .quantita = 17, .lunghezzaQuantita = 4,
                             .tipo = QChar(u'R')};

// Its code is a number written with 13 digits, of which the first twelve are sought inside codean's EANs
// (the check digit takes no part); a code that is no number is not found.
RegolaCodice codiceCipherlab8001() {
    return [contenuto = codiceContenuto(12)](imports::ArticleLookup& cerca, const Voce& v) {
        Voce numero = v;
        numero.codice = tredici(v.codice);
        imports::Resolved r = contenuto(cerca, numero);
        if (numero.codice.isEmpty())
            r.code.key = v.codice;
        return r;
    };
}

// Both windows' title names the 8000.
const QString kCipherlab = QStringLiteral("Programma di acquisizione Dati da terminalino CIPHERLAB 8000");

// The descriptions of the other program's codean, by EAN, read once per import; none when its database or
// table is not there.
std::function<QString(const Voce& v)> descrizioniCalve() {
    M().percorso_esterno = QString::fromLatin1(mdb::kCalve);
    QHash<QString, QString> perEan;
    if (const std::shared_ptr<const mdb::Source> calve = mdb::openSource(M().percorso_esterno)) {
        if (const std::optional<mdb::Table> codean = calve->read(QStringLiteral("codean"))) {
            const int ean = codean->columnIndex(QStringLiteral("eanare"));
            const int descrizione = codean->columnIndex(QStringLiteral("desart"));
            if (ean >= 0 && descrizione >= 0) {
                // The engine's seek takes the first row of a key.
                for (auto riga = codean->rows.crbegin(); riga != codean->rows.crend(); ++riga)
                    perEan.insert(mdb::textKey(riga->value(ean).toString()), riga->value(descrizione).toString());
            }
        }
    }
    return [perEan](const Voce& v) { return perEan.value(mdb::textKey(v.codice)); };
}

// A code that codean does not hold is printed with the other program's description of it.
QString stampaCipherlab8000(const NonTrovato& n) {
    return rigaNonTrovato(n.chiave) + (n.codiceArticolo ? QString() : QStringLiteral(" ") + n.descrizione);
}

}  // namespace

const Profilo& cipherlab8000() {
    return unaVolta([] {
        // The caption is the Datalogic WCE's, as the window has always shown it.
        Profilo p = ordineZornia(QStringLiteral("Trasferimento Dati da DATALOGIC WCE"), kCipherlab,
                                 sottoUnita("\\cipherlab\\dati.txt"), regolaCipherlab8000(), codiceEsatto());
        p.nonTrovati.testo = stampaCipherlab8000;
        p.nonTrovati.descrizioni = descrizioniCalve;

        Aggiunta a;
        a.regola = regolaCipherlab8000();
        a.codice = codiceContenuto();
        a.riga = RigaNonTrovato::Articolo999999;
        a.avanzamento = Avanzamento::PassoCiclico;
        a.nonTrovati.quando = QuandoStampa::Sempre;
        a.nonTrovati.testo = [](const NonTrovato& n) { return n.record + QStringLiteral(" Articolo non Trovato "); };
        a.senzaEanApart = true;
        a.soloConRighe = true;
        p.aggiunta = a;
        return p;
    });
}

const Profilo& cipherlab8001() {
    return unaVolta([] {
        Profilo p = ordineZornia(QStringLiteral("Trasferimento Dati da Cipherlab 8001 Pral"), kCipherlab,
                                 sottoUnita("\\cipherlab\\8001\\prova.txt"), regolaColonne(kCipherlab8001), codiceCipherlab8001());
        p.ditta = QStringLiteral("Zornia SNC").leftJustified(35, QLatin1Char(' '));
        p.nonTrovati.testo = [](const NonTrovato& n) { return rigaNonTrovato(n.chiave); };
        p.restaSeManca = true;
        return p;
    });
}

}  // namespace terminali
