/*
 * Builds the ordered table of terminal models that the acquisition button walks, and the table of
 * window names with their profile builders. scegli reads tipo_terminale from M() and takes the
 * first model whose tipo is a prefix of it and whose optional prova accepts it. It then calls that
 * model's finestra, percorso and messaggio callables in that order, so the message is built from
 * the path just computed. For ECO486 the window callable stores file_meteor and the path callable
 * returns it, so the window must be asked first. Both tables are function-local statics, built on
 * first call.
 */
#include "terminals/registry.h"

#include "app/modulo1.h"
#include "terminals/models/models.h"

namespace terminali {

QString messaggioA(const QString& file) { return messaggioTerminalino(file); }
QString messaggioD(const QString& file) { return QStringLiteral("File Dati Terminalino ") + file + QStringLiteral(" non esiste ..."); }
QString messaggioE(const QString& file) { return QStringLiteral("File ") + file + QStringLiteral(" dati terminalino non esiste ..."); }

namespace {

// Read at each call rather than when the table is built, so suUnita paths follow the current
// unita_disco.
QString unita() { return M().unita_disco; }

// fisso and percorso capture the bare pointer, not a copy of the text, so they may only be given
// string literals or other text that outlives the table.
std::function<QString()> fisso(const char* finestra) {
    return [finestra] { return QString::fromLatin1(finestra); };
}
std::function<QString()> percorso(const char* testo) {
    return [testo] { return QString::fromLatin1(testo); };
}
// The prefix is added at call time: with unita_disco "D:" and "\\ordini\\ordine.txt" the path is
// "D:\\ordini\\ordine.txt".
std::function<QString()> suUnita(const char* testo) {
    return [testo] { return unita() + QString::fromLatin1(testo); };
}

// ECO486: the outlet editor documents the reference as "METEOR-EACQ": the variant part selects the EACQ
// file and its window; any other variant reads dati1.dat.
QString finestraMeteor() {
    auto& m = M();
    if (m.riferi_variante == QStringLiteral("EACQ")) {
        // One outlet code reads the EACQ data from its own folder; every other outlet reads
        // eacq.dat under meteor.
        m.file_meteor = m.codice_fat == 110917 ? m.unita_disco + QStringLiteral("\\acuclient\\eia\\dati.dat")
                                               : m.unita_disco + QStringLiteral("\\meteor\\eacq.dat");
        return QStringLiteral("trxmetex");
    }
    // Any other variant, including an empty one, gives dati1.dat and the trxmete2 window.
    m.file_meteor = m.unita_disco + QStringLiteral("\\meteor\\dati1.dat");
    return QStringLiteral("trxmete2");
}

}  // namespace

const QList<Modello>& modelli() {
    // Each entry is {tipo, prova, window, path, message}. An empty prova ({}) lets the prefix
    // alone decide, because scegli tests r.prova before calling it. Order matters: the first
    // prefix that fits wins.
    static const QList<Modello> righe = {
        {QStringLiteral("ECO486"), {}, finestraMeteor, [] { return M().file_meteor; }, messaggioA},
        {QStringLiteral("PDT3100"), {}, fisso("trxpdt3100"), percorso("C:\\PDT3100\\dati.txt"), messaggioA},
        {QStringLiteral("HYPER"), {}, fisso("trxpdt3100HY"), percorso("C:\\PDT3100\\dati.txt"), messaggioA},
        {QStringLiteral("PDT630"), {}, fisso("trxpdt630"), percorso("C:\\archivio.txt"), messaggioA},
        {QStringLiteral("DLWCE"), {}, fisso("trxwce"), percorso("C:\\term\\movim.txt"), messaggioA},
        {QStringLiteral("C8000"), {}, fisso("trxc8000"), percorso("C:\\cipherlab\\dati.txt"), messaggioA},
        {QStringLiteral("C8001"), {}, fisso("trxc8001"), percorso("C:\\cipherlab\\8001\\prova.txt"), messaggioA},
        {QStringLiteral("DL764"), {}, fisso("trxdl764"), percorso("C:\\zidozoza\\dati.dat"), messaggioD},
        {QStringLiteral("VELIRA"), {}, fisso("velira"), suUnita("\\ordini\\ordine.txt"), messaggioA},
        {QStringLiteral("FALCON"), {}, fisso("trxfalcon"), suUnita("\\KVTerminal\\ordini.txt"), messaggioA},
        {QStringLiteral("DOLPHIN"), {}, fisso("trxdolphin"), [] { return unita() + M().cartella_dati + QStringLiteral("coe*.*"); },
         messaggioA},
        // "HONEY" is exactly five characters, so that "HONEY3" is not taken for it.
        {QStringLiteral("HONEY"), [](const QString& tipo) { return tipo.trimmed().size() == 5; }, fisso("trxhoney"), fileHoney,
         messaggioE},
        {QStringLiteral("BHONEY"), {}, fisso("trxhoney2"), suUnita("\\kvordini\\ordini.txt"), messaggioE},
        {QStringLiteral("HONEY3"), {}, fisso("trxhoney3"), suUnita("\\cloud\\ordini.txt"), messaggioE},
        {QStringLiteral("TERVA"), {}, fisso("tervallio"), suUnita("\\pv\\batch\\dolphin7600\\salva\\*.*"), messaggioE},
        {QStringLiteral("XXXXX"), {}, fisso("trxpdtxxx"), suUnita("\\sorvel\\ordine.txt"), messaggioE},
        {QStringLiteral("PDT6100"), {}, fisso("trxpdt6100"), suUnita("\\sorvel\\filedati.001"), messaggioE},
        {QStringLiteral("ALLEGRO"), {}, fisso("trxallegro"), suUnita("\\mc3000\\dati\\*.txt"), messaggioE},
    };
    return righe;
}

// These names must equal, character for character, the names the models' window callables return
// (the comparison in profilo is exact), or profilo finds nothing for them.
const QList<Finestra>& finestre() {
    static const QList<Finestra> tutte = {
        {QStringLiteral("trxpdtxxx"), pdtxxx},
        {QStringLiteral("trxpdt3100"), pdt3100},
        {QStringLiteral("trxpdt3100HY"), pdt3100HY},
        {QStringLiteral("trxpdt6100"), pdt6100},
        {QStringLiteral("trxpdt630"), pdt630},
        {QStringLiteral("trxhoney"), honey},
        {QStringLiteral("trxhoney2"), honey2},
        {QStringLiteral("trxhoney3"), honey3},
        {QStringLiteral("trxdolphin"), dolphin},
        {QStringLiteral("tervallio"), tervallio},
        {QStringLiteral("trxallegro"), allegro},
        {QStringLiteral("trxfalcon"), falcon},
        {QStringLiteral("trxmetex"), meteorEacq},
        {QStringLiteral("trxmete2"), meteorDati1},
        {QStringLiteral("trxc8000"), cipherlab8000},
        {QStringLiteral("trxc8001"), cipherlab8001},
        {QStringLiteral("velira"), velira},
        {QStringLiteral("trxdl764"), datalogic764},
        {QStringLiteral("trxwce"), datalogicWce},
        // Opened by its menu entry, in a window of its own.
        {QStringLiteral("Trxtelex"), telxon},
    };
    return tutte;
}

// Linear scan with a case-sensitive comparison; the first matching name wins. The builder runs at
// each lookup and its returned reference is what the pointer points to.
const Profilo* profilo(const QString& finestra) {
    for (const Finestra& f : finestre())
        if (f.nome == finestra)
            return &f.profilo();
    return nullptr;
}

// Worked case: tipo "HONEY3" starts with "HONEY", but the trimmed length is 6, so that entry is
// skipped. "BHONEY" is not a prefix. "HONEY3" then gives trxhoney3, unita + "\\cloud\\ordini.txt"
// and messaggioE. "HONEY " (with a trailing space) trims to 5 and takes HONEY.
Scelta scegli() {
    const QString tipo = M().tipo_terminale.str();
    for (const Modello& r : modelli()) {
        if (!tipo.startsWith(r.tipo) || (r.prova && !r.prova(tipo)))
            continue;
        Scelta s;
        s.trovata = true;
        // The window before the path: for ECO486 this call sets the file_meteor that the path
        // callable then reads.
        s.finestra = r.finestra();
        s.file = r.percorso();
        s.messaggio = r.messaggio(s.file);
        return s;
    }
    // No model fits: trovata stays false and the three texts are empty.
    return {};
}

}  // namespace terminali
