/*
 * Checks the start-up steps against a throwaway root set up by TestRoot: reading the pointer file
 * that names the data folder, building the program's paths from drive and folder, and loading the
 * outlet's row from clienti and its site row from sedi into the shared settings returned by M().
 * Most tests create the data folder and write one clienti row with codcliente 1 through
 * scrivoCliente. They then call leggoCliente or leggoSede and compare the converted fields held in
 * M(). The last test zeroes an index page on disk and expects the main window's start to end with
 * a critical message.
 */
#include "app/modulo1.h"
#include "app/startup.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

// The cases show that only the last line counts, trimmed and wrapped in backslashes. No lines, or
// an empty last line, fall back to sorvel, but a line of spaces trims to nothing and gives just
// the two backslashes.
TEST(Puntatore, LastLineDecides) {
    struct Caso {
        QStringList righe;
        QString cartella;
    };
    const QList<Caso> casi = {
        {{}, QStringLiteral("\\sorvel\\")},
        {{QStringLiteral("sorvel")}, QStringLiteral("\\sorvel\\")},
        {{QStringLiteral("archivio"), QStringLiteral("magazzino")}, QStringLiteral("\\magazzino\\")},
        {{QStringLiteral("archivio"), QString()}, QStringLiteral("\\sorvel\\")},
        {{QStringLiteral("  archivio  ")}, QStringLiteral("\\archivio\\")},
        {{QStringLiteral("   ")}, QStringLiteral("\\\\")},
    };
    // The joined lines go into the failure message so a failing case can be told apart.
    for (const Caso& c : casi)
        EXPECT_EQ(startup::cartellaDaRighe(c.righe), c.cartella) << c.righe.join('|').toStdString();
}

// With no pointer file under the drive's windows folder, the call is expected to return the
// default folder, set no error and create the file with the one default line ending in CR LF.
TEST(Puntatore, MissingFileIsCreatedWithDefaultLine) {
    TestRoot t;
    QString err;
    EXPECT_EQ(startup::leggoPuntatore(QStringLiteral("c:"), &err), QStringLiteral("\\sorvel\\"));
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\windows\\sorvel.txt")), QByteArray("sorvel\r\n"));
}

TEST(Puntatore, ExistingFileIsReadWithAnyLineEnds) {
    TestRoot t;
    // The file is written with a different letter case from the path the code reads, and with
    // mixed LF and CR LF endings. The lookup must still find it, and the last line still decides.
    t.writeFile(QStringLiteral("c:\\WINDOWS\\Sorvel.TXT"), "archivio\nmagazzino\r\n");
    QString err;
    EXPECT_EQ(startup::leggoPuntatore(QStringLiteral("c:"), &err), QStringLiteral("\\magazzino\\"));
}

TEST(Percorsi, BuiltFromDriveAndFolder) {
    TestRoot t;
    auto& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\archivio\\");
    startup::costruiscoPercorsi();
    EXPECT_EQ(m.percorso_dati, QStringLiteral("c:\\archivio\\dati.db"));
    EXPECT_EQ(m.percorso_dao, m.percorso_dati);
    // Some paths stay in fixed folders whatever cartella_dati says, and some are expected with an
    // upper-case C: although the drive was set as c:, so the comparisons are exact on case.
    EXPECT_EQ(m.percorso_esterno, QStringLiteral("c:\\programmi\\calve\\dati.mdb"));
    EXPECT_EQ(m.prefisso_lis, QStringLiteral("c:\\archivio\\lis"));
    EXPECT_EQ(m.file_eacq, QStringLiteral("c:\\archivio\\eacq.dat"));
    EXPECT_EQ(m.file_datiazi, QStringLiteral("c:\\archivio\\datiazi.txt"));
    EXPECT_EQ(m.bat_aggt, QStringLiteral("C:\\archivio\\aggt.bat"));
    EXPECT_EQ(m.bat_aggo, QStringLiteral("C:\\archivio\\aggo.bat"));
    EXPECT_EQ(m.percorso_datinv, QStringLiteral("C:\\archivio\\datinv.db"));
    EXPECT_EQ(m.file_varart, QStringLiteral("c:\\Telxon\\dati\\varart.txt"));
    EXPECT_EQ(m.bat_tcom, QStringLiteral("C:\\Telxon\\dati\\tcom.bat"));
    EXPECT_EQ(m.exe_rsfter, QStringLiteral("C:\\programmi\\RSFTer~1\\RSFTer~1.exe"));
}

namespace {

// Writes the outlet row with the given fields (the rest Null).
void scrivoCliente(const QVariantMap& campi) {
    // Opens the file at percorso_dati, so the data folder must already exist when this is called.
    QSqlDatabase db = database::open(M().percorso_dati);
    Recordset rs = Recordset::table(db, QStringLiteral("clienti"));
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE(rs.isOpen()) << rs.lastError().toStdString();
    rs.addNew();
    // codcliente is set before the loop, so a key of the same name in campi would override it.
    rs.setValue(QStringLiteral("codcliente"), 1);
    for (auto it = campi.begin(); it != campi.end(); ++it)
        rs.setValue(it.key(), it.value());
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
}

}  // namespace

TEST(Impostazioni, ConversionsOfTheOutletRow) {
    TestRoot t;
    t.makeDataFolder();
    // The values are chosen to show each conversion: 40 characters are cut to 35, listino keeps
    // its first two characters, riferi is split at its hyphen, and cc is padded to ten characters.
    scrivoCliente({{"dsccliente", QString(40, QLatin1Char('N'))},
                   {"codfat", "123"},
                   {"listino", "L1X"},
                   {"riferi", "METEOR-EACQ"},
                   {"cedi", 1},
                   {"iper", 1},
                   {"distri", "ZORNIA1"},
                   {"cc", "HONEY3"},
                   {"cash", "2"},
                   {"bofa", "1"},
                   {"tiposcarico", "R"},
                   {"arro", "2"}});
    // trovato says whether the row was found; the converted values land in M(), and imp keeps
    // codfat as text.
    const startup::Impostazioni imp = startup::leggoCliente();
    ASSERT_TRUE(imp.trovato);
    const auto& m = M();
    EXPECT_EQ(m.cod_cliente, 1);
    EXPECT_EQ(m.cod_sede, 0);
    EXPECT_EQ(imp.codfat, QStringLiteral("123"));
    EXPECT_EQ(m.codice_fat, 123);
    EXPECT_EQ(m.cod_listino.str(), QStringLiteral("L1"));
    EXPECT_EQ(m.riferi_modello.str(), QStringLiteral("METEOR"));
    EXPECT_EQ(m.riferi_variante.str(), QStringLiteral("EACQ"));
    EXPECT_EQ(m.desc_cliente.str(), QString(35, QLatin1Char('N')));
    EXPECT_EQ(m.tipo_file_ord, 1);
    EXPECT_EQ(m.modo_ftp, 1);
    EXPECT_EQ(m.distributore, QStringLiteral("ZORNIA1"));
    EXPECT_EQ(m.tipo_terminale.str(), QStringLiteral("HONEY3    "));
    EXPECT_EQ(m.modo_invio, 2);
    EXPECT_EQ(m.stampa_non_trov, 1);
    EXPECT_EQ(m.tipo_scarico.str(), QStringLiteral("R"));
    EXPECT_EQ(m.modo_ricerca, 2);
    // tipo_gestione is never written here, yet it is expected to come back as M.
    EXPECT_EQ(m.tipo_gestione.str(), QStringLiteral("M"));
    EXPECT_TRUE(startup::logoAlternativo(m.distributore));
}

TEST(Impostazioni, NullFieldsTakeTheirDefaults) {
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente({{"dsccliente", "Negozio"}, {"riferi", "TELXON"}});
    auto& m = M();
    m.tipo_scarico = QStringLiteral("X");  // a Null tiposcarico keeps the previous value
    ASSERT_TRUE(startup::leggoCliente().trovato);
    EXPECT_EQ(m.stampa_non_trov, 0);
    EXPECT_EQ(m.modo_ricerca, 1);
    EXPECT_EQ(m.tipo_scarico.str(), QStringLiteral("X"));
    EXPECT_EQ(m.riferi_modello.str(), QStringLiteral("TELXON"));
    // Without a hyphen the whole riferi goes to the model, and the variant comes back as four
    // spaces.
    EXPECT_EQ(m.riferi_variante.str(), QStringLiteral("    "));
    EXPECT_EQ(m.codice_fat, 0);
    EXPECT_EQ(m.tipo_terminale.str(), QString(10, QLatin1Char(' ')));
}

TEST(Impostazioni, SearchModeZeroBecomesOneAndHalvesRoundToEven) {
    struct Caso {
        QVariant arro;
        int atteso;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 0 is raised to 1.
    for (const Caso& c : {Caso{"0", 1}, Caso{"2", 2}, Caso{"1", 1}, Caso{"2.5", 2}, Caso{"3.5", 4}}) {
        // A fresh root in each round leaves clienti with only this round's row.
        TestRoot t;
        t.makeDataFolder();
        scrivoCliente({{"dsccliente", "Negozio"}, {"arro", c.arro}});
        ASSERT_TRUE(startup::leggoCliente().trovato);
        EXPECT_EQ(M().modo_ricerca, c.atteso) << c.arro.toString().toStdString();
    }
}

TEST(Impostazioni, MissingRowLeavesSettingsAlone) {
    TestRoot t;
    t.makeDataFolder();
    M().tipo_terminale = QStringLiteral("PDT3100");
    EXPECT_FALSE(startup::leggoCliente().trovato);
    // Compared trimmed, since the field may come back padded to a fixed width.
    EXPECT_EQ(M().tipo_terminale.trimmed(), QStringLiteral("PDT3100"));
}

// True when the text starts with the whole name of the first case; a shorter prefix or an empty
// text gives false.
TEST(Impostazioni, Logo) {
    EXPECT_TRUE(startup::logoAlternativo(QStringLiteral("ZORNIA")));
    EXPECT_TRUE(startup::logoAlternativo(QStringLiteral("ZORNIA SPA")));
    EXPECT_FALSE(startup::logoAlternativo(QStringLiteral("ZORNI")));
    EXPECT_FALSE(startup::logoAlternativo(QString()));
}

TEST(Sede, OutletSiteRowOrReset) {
    TestRoot t;
    t.makeDataFolder();
    auto& m = M();
    m.cod_cliente = 1;
    m.cod_sede = 0;
    // The row inserted later carries the same codcliente 1 and codsede 0 held in M(). With no row,
    // leggoSede resets the site code to 0 and the description to blank.
    startup::leggoSede();
    EXPECT_EQ(m.cod_sede, 0);
    EXPECT_EQ(m.desc_sede.trimmed(), QString());

    QSqlDatabase db = database::open(m.percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede) VALUES (1, 0, ?)"),
                               {QString(40, QLatin1Char('S'))}));
    startup::leggoSede();
    EXPECT_EQ(m.desc_sede.str(), QString(35, QLatin1Char('S')));
}

namespace {

// Overwrites with zeros the first page of the named index of dati.db, as a damaged disk would.
void azzeroIndice(const QString& indice) {
    QSqlDatabase db = database::open(M().percorso_dati);
    // rootpage is the index's first page in the SQLite file. SQLite numbers pages from 1, which is
    // why the seek below subtracts one.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {indice});
    ASSERT_TRUE(q.next());
    const int pagina = q.value(0).toInt();
    q = database::select(db, QStringLiteral("PRAGMA page_size"));
    ASSERT_TRUE(q.next());
    const int dimensione = q.value(0).toInt();
    // The query is finished and every connection closed so no open handle keeps the file while it
    // is overwritten. The next open then reads the zeroed page from disk.
    q.finish();
    database::closeAll();
    QFile f(drive::realPath(M().percorso_dati));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // For example, root page 3 with 4096-byte pages puts the write at byte 8192.
    ASSERT_TRUE(f.seek(qint64(pagina - 1) * dimensione));
    f.write(QByteArray(dimensione, '\0'));
}

}  // namespace

// A damaged index of the outlet's tables is said, never taken for a missing row; the main window's start
// ends with the reason.
TEST(Impostazioni, ADamagedIndexIsReportedNotTakenForAMissingRow) {
    // Each round damages one index: the clienti index must be reported by leggoCliente, and the
    // sedi index by leggoSede.
    for (const char* indice : {"clienti_primary", "sedi_primary"}) {
        SCOPED_TRACE(indice);
        TestRoot t;
        t.makeDataFolder();
        scrivoCliente({{"dsccliente", "BOTTEGA"}, {"codfat", "123"}});
        ASSERT_TRUE(database::exec(database::open(M().percorso_dati),
                                   QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede) VALUES (1, 0, 'SEDE')")));
        azzeroIndice(QString::fromLatin1(indice));
        const startup::Impostazioni imp = startup::leggoCliente();
        // The site is read only when the client reading raised no error, just as a start would go
        // on.
        const QString errore = imp.errore.isEmpty() ? startup::leggoSede() : imp.errore;
        EXPECT_TRUE(errore.contains(QStringLiteral("danneggiato"))) << errore.toStdString();

        // Opening the main window must fail to load it and leave a critical message naming the
        // damage.
        forms::show(QStringLiteral("Main"));
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
        ASSERT_FALSE(t.dialogs().messages.isEmpty());
        EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("danneggiato"))) << t.dialogs().lastText().toStdString();
        EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    }
}
