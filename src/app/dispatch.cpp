/*
 * Picks, from the terminal type, the import window and the file that must exist before it opens. A
 * static table holds one row per terminal code, and scegli walks it in order, taking the first row
 * whose code starts the type and whose optional extra test passes. Each row's path is a lambda, so
 * it is built only when chosen, from the current unita_disco, cartella_dati and the
 * "honey/dispositivo" setting. For ECO486, scegli writes file_meteor into the shared M() state
 * before calling that row's lambda, which reads it back.
 */
#include "app/dispatch.h"

#include "app/modulo1.h"
#include "platform/settings.h"

#include <functional>
#include <vector>

namespace dispatch {

// A gives no file name; D and E both name the tested path but put it in different places in the
// sentence.
QString messaggioA() { return QStringLiteral("File Dati Terminalino non esiste ..."); }
QString messaggioD(const QString& file) { return QStringLiteral("File Dati Terminalino ") + file + QStringLiteral(" non esiste ..."); }
QString messaggioE(const QString& file) { return QStringLiteral("File ") + file + QStringLiteral(" dati terminalino non esiste ..."); }

namespace {

// Selects which of the three message builders scegli calls with the final path.
enum class Msg { A, D, E };

// One table row; rows are tried top to bottom and the first match wins.
struct Riga {
    // Compared with the same number of leading characters of the terminal type, so "PDT3100X"
    // matches "PDT3100".
    QString codice;
    std::function<QString()> file;  // logical path or pattern
    Msg msg;
    // Empty for ECO486, where scegli always sets the window itself.
    QString finestra;
    // Left empty for most rows; an empty std::function is skipped by scegli's test.
    std::function<bool(const QString&)> extra;  // further test on the type, when any
};

// The two-character drive prefix that Main's load stores, such as "c:".
QString unita() { return M().unita_disco; }

// A function-local static, so the table is built once on the first call and every later call
// shares it.
const std::vector<Riga>& tabella() {
    static const std::vector<Riga> righe = {
        {QStringLiteral("ECO486"), [] { return M().file_meteor; }, Msg::A, QString(), {}},
        {QStringLiteral("PDT3100"), [] { return QStringLiteral("C:\\PDT3100\\dati.txt"); }, Msg::A, QStringLiteral("trxpdt3100"), {}},
        {QStringLiteral("HYPER"), [] { return QStringLiteral("C:\\PDT3100\\dati.txt"); }, Msg::A, QStringLiteral("trxpdt3100HY"), {}},
        {QStringLiteral("PDT630"), [] { return QStringLiteral("C:\\archivio.txt"); }, Msg::A, QStringLiteral("trxpdt630"), {}},
        {QStringLiteral("DLWCE"), [] { return QStringLiteral("C:\\term\\movim.txt"); }, Msg::A, QStringLiteral("trxwce"), {}},
        {QStringLiteral("C8000"), [] { return QStringLiteral("C:\\cipherlab\\dati.txt"); }, Msg::A, QStringLiteral("trxc8000"), {}},
        {QStringLiteral("C8001"), [] { return QStringLiteral("C:\\cipherlab\\8001\\prova.txt"); }, Msg::A, QStringLiteral("trxc8001"), {}},
        {QStringLiteral("DL764"), [] { return QStringLiteral("C:\\zidozoza\\dati.dat"); }, Msg::D, QStringLiteral("trxdl764"), {}},
        {QStringLiteral("VELIRA"), [] { return unita() + QStringLiteral("\\ordini\\ordine.txt"); }, Msg::A, QStringLiteral("velira"), {}},
        {QStringLiteral("FALCON"), [] { return unita() + QStringLiteral("\\KVTerminal\\ordini.txt"); }, Msg::A, QStringLiteral("trxfalcon"), {}},
        {QStringLiteral("DOLPHIN"), [] { return unita() + M().cartella_dati + QStringLiteral("coe*.*"); }, Msg::A, QStringLiteral("trxdolphin"), {}},
        {QStringLiteral("HONEY"),
         [] {
             // Read on each call, so a changed setting takes effect at the next choice.
             const QString dispositivo = settings::value(QStringLiteral("honey/dispositivo")).toString();
             return unita() + QStringLiteral("\\users\\utente\\documents\\documenti su ") + dispositivo +
                    QStringLiteral("\\downloadscanning\\ordi.dat");
         },
         Msg::E, QStringLiteral("trxhoney"), [](const QString& tipo) { return tipo.trimmed().size() == 5; }},
        {QStringLiteral("BHONEY"), [] { return unita() + QStringLiteral("\\kvordini\\ordini.txt"); }, Msg::E, QStringLiteral("trxhoney2"), {}},
        {QStringLiteral("HONEY3"), [] { return unita() + QStringLiteral("\\cloud\\ordini.txt"); }, Msg::E, QStringLiteral("trxhoney3"), {}},
        {QStringLiteral("TERVA"), [] { return unita() + QStringLiteral("\\pv\\batch\\dolphin7600\\salva\\*.*"); }, Msg::E, QStringLiteral("tervallio"), {}},
        {QStringLiteral("XXXXX"), [] { return unita() + QStringLiteral("\\sorvel\\ordine.txt"); }, Msg::E, QStringLiteral("trxpdtxxx"), {}},
        {QStringLiteral("PDT6100"), [] { return unita() + QStringLiteral("\\sorvel\\filedati.001"); }, Msg::E, QStringLiteral("trxpdt6100"), {}},
        {QStringLiteral("ALLEGRO"), [] { return unita() + QStringLiteral("\\mc3000\\dati\\*.txt"); }, Msg::E, QStringLiteral("trxallegro"), {}},
    };
    return righe;
}

}  // namespace

// Returns a default Scelta (trovata false) when no row fits.
Scelta scegli() {
    auto& m = M();
    const QString tipo = m.tipo_terminale.str();
    for (const Riga& r : tabella()) {
        // left() returns the whole string when it is shorter, so a type shorter than the code
        // never matches. "PDT6100".left(6) is "PDT610", so it does not match the PDT630 row.
        if (tipo.left(r.codice.size()) != r.codice)
            continue;
        if (r.extra && !r.extra(tipo))
            continue;
        Scelta s;
        s.trovata = true;
        s.finestra = r.finestra;
        // The variant decides both the window and the file_meteor path that the row's lambda
        // returns below.
        if (r.codice == QStringLiteral("ECO486")) {
            // The outlet editor documents the reference as "METEOR-EACQ": the variant part selects EACQ.
            if (m.riferi_variante == QStringLiteral("EACQ")) {
                // A single codice_fat value takes the acuclient path; every other value uses
                // meteor\eacq.dat.
                m.file_meteor = m.codice_fat == 110917 ? m.unita_disco + QStringLiteral("\\acuclient\\eia\\dati.dat")
                                                       : m.unita_disco + QStringLiteral("\\meteor\\eacq.dat");
                s.finestra = QStringLiteral("trxmetex");
            } else {
                m.file_meteor = m.unita_disco + QStringLiteral("\\meteor\\dati1.dat");
                s.finestra = QStringLiteral("trxmete2");
            }
        }
        // Must come after the ECO486 block: that row's lambda returns file_meteor, so calling it
        // earlier would give the previous value.
        s.file = r.file();
        // Built from the final path, so D and E messages name exactly the file that was tested.
        switch (r.msg) {
        case Msg::A: s.messaggio = messaggioA(); break;
        case Msg::D: s.messaggio = messaggioD(s.file); break;
        case Msg::E: s.messaggio = messaggioE(s.file); break;
        }
        return s;
    }
    return {};
}

}  // namespace dispatch
