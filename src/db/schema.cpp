#include "db/schema.h"

#include "platform/database.h"
#include "platform/drive.h"

#include <QFile>
#include <QFileInfo>

// Conventions of the tables below. Text columns compare and sort without regard to case (COLLATE
// NOCASE) and carry the width the program writes, as documentation: SQLite keeps whatever it is
// given. Whole numbers are INTEGER, single, double and currency values REAL, dates ISO text, yes/no
// INTEGER 0/1. Index names are global in an SQLite file, so each is "<table>_<name>"; a record set
// finds "primary" of a table under "<table>_primary" (platform/database.h).

namespace db {

namespace {

#define T(n) "TEXT(" #n ") COLLATE NOCASE"
#define MEMO "TEXT COLLATE NOCASE"

QStringList buildStatements() {
    QStringList s;

    // The outlet's own record: exactly the row with codcliente = 1 matters.
    QString clienti = QStringLiteral(
        "CREATE TABLE clienti ("
        "codcliente INTEGER, dsccliente " T(35) ", codfat " T(10) ", codfis " T(35) ", piva " T(35)
        ", indirizzo " T(45) ", cap " T(5) ", citta " T(20) ", provincia " T(2) ", nazione " T(20)
        ", telefono1 " T(50) ", telefono2 " T(50) ", fax " T(16) ", codpagamento INTEGER, listino " T(2)
        ", cc " T(10) ", riferi " T(80) ", distri " T(20) ", cedi INTEGER, arro INTEGER, iper INTEGER"
        ", cash INTEGER, bofa INTEGER, tiposcarico " T(1) ", server " T(50) ", postam " T(50) ", passm " T(50)
        ", postad " T(50) ", super INTEGER, superette INTEGER");
    for (int i = 1; i <= 12; ++i)
        clienti += QStringLiteral(", posiz%1 " T(1)).arg(i);
    clienti += QStringLiteral(", dec INTEGER)");
    s << clienti;
    s << QStringLiteral("CREATE UNIQUE INDEX clienti_primary ON clienti (codcliente)");

    s << QStringLiteral(
        "CREATE TABLE sedi ("
        "codcliente INTEGER, codsede INTEGER, dscsede " T(45) ", indirizzo " T(45) ", cap " T(5)
        ", citta " T(20) ", provincia " T(2) ", telefono1 " T(16) ", telefono2 " T(16) ", fax " T(16)
        ", note " MEMO ", codpagamento INTEGER, ric INTEGER, codfat INTEGER)");
    s << QStringLiteral("CREATE UNIQUE INDEX sedi_primary ON sedi (codcliente, codsede)");

    // The article fields the price list fills; variazioni repeats them.
    const QString articleFields = QStringLiteral(
        "codart INTEGER, desart " T(30) ", umart " T(2) ", imbart REAL, przart REAL, ivart INTEGER"
        ", ea1art " T(13) ", desgru " T(20) ", dessot " T(20) ", desfor " T(35) ", tipges " T(1)
        ", tipart " T(1) ", stato " T(10) ", przpub REAL, marchio " T(1) ", codrep INTEGER"
        ", przoff REAL, data1 TEXT, data2 TEXT, fl1art INTEGER, fl3art " T(2) ", Colli REAL, quantiuo REAL");
    s << QStringLiteral("CREATE TABLE articolo (") + articleFields + QStringLiteral(")");
    s << QStringLiteral("CREATE UNIQUE INDEX articolo_primary ON articolo (codart)");
    s << QStringLiteral("CREATE INDEX articolo_desart ON articolo (desart)");

    s << QStringLiteral("CREATE TABLE codean (eanare " T(13) ", codare INTEGER, statoe " T(10) ")");
    s << QStringLiteral("CREATE INDEX codean_keyean ON codean (eanare)");
    s << QStringLiteral("CREATE INDEX codean_codare ON codean (codare)");

    // A code may occur twice here, and nothing seeks it: no index.
    s << QStringLiteral("CREATE TABLE variazioni (") + articleFields + QStringLiteral(", przvec REAL, perc INTEGER)");

    s << QStringLiteral("CREATE TABLE listini (codlis " T(2) ", dsclistino " T(50) ", note " T(10) ", datafine " T(10) ")");
    s << QStringLiteral("CREATE INDEX listini_codlis ON listini (codlis)");

    s << QStringLiteral(
        "CREATE TABLE testa ("
        "Anno INTEGER, Numero INTEGER, DataOr TEXT, cliente INTEGER, dsccliente " T(35)
        ", codsede INTEGER, dscsede " T(35) ", codlis " T(2) ", fl3ts " T(1) ", fl1ts " T(1)
        ", Impon REAL, iva REAL, Totale REAL, ordine_tipo " T(15) ", data1 " T(10) ", data2 " T(10) ")");
    s << QStringLiteral("CREATE UNIQUE INDEX testa_primary ON testa (Anno, Numero)");

    s << QStringLiteral(
        "CREATE TABLE movimenti ("
        "bannoc INTEGER, bnumer INTEGER, bns INTEGER, bdator TEXT, articoli INTEGER, eanrig " T(13)
        ", descrizione " T(35) ", unitam " T(2) ", imballo REAL, quantita REAL, colli REAL, prezzo REAL"
        ", iva INTEGER, totrig REAL, desgru " T(20) ", note " T(255) ", des50 " T(50)
        ", bflag1 INTEGER, bflag3 INTEGER)");
    s << QStringLiteral("CREATE INDEX movimenti_primary ON movimenti (bannoc, bnumer, bns)");

    s << QStringLiteral("CREATE TABLE unita (codice " T(2) ", descrizione " T(20) ")");
    s << QStringLiteral("CREATE INDEX unita_codice ON unita (codice)");

    s << QStringLiteral("CREATE TABLE gruppi (codice INTEGER, descrizione " T(35) ", ricarica REAL)");

    s << QStringLiteral("CREATE TABLE tabsca (tcod INTEGER, tdsc " T(50) ")");
    s << QStringLiteral("CREATE INDEX tabsca_tcod ON tabsca (tcod)");

    s << QStringLiteral(
        "CREATE TABLE eanconv (CodFor INTEGER, Ean " T(13) ", fatconv REAL, Azione " T(1)
        ", EanAlternativo " T(13) ")");

    // Private tables of later windows are appended here.
    return s;
}

#undef T
#undef MEMO

}  // namespace

QStringList schemaStatements() {
    static const QStringList statements = buildStatements();
    return statements;
}

bool createSchema(QSqlDatabase db, QString* error) {
    database::Transaction tx(db);
    for (const QString& st : schemaStatements()) {
        QString reason;
        if (!database::exec(db, st, {}, &reason)) {
            if (error)
                *error = QStringLiteral("creazione delle tabelle non riuscita (%1): %2").arg(st, reason);
            return false;
        }
    }
    if (!tx.commit()) {
        if (error)
            *error = QStringLiteral("creazione delle tabelle non riuscita: salvataggio non riuscito");
        return false;
    }
    return true;
}

QSqlDatabase openOrCreate(const QString& logicalPath, QString* error) {
    const QString real = drive::realPath(logicalPath);
    const bool existed = QFileInfo(real).isFile();
    QString err;
    QSqlDatabase d = database::open(logicalPath, &err, existed);
    if (!d.isOpen()) {
        if (error)
            *error = err;
        return QSqlDatabase();
    }
    // A new file, or one left empty by a creation that did not finish, gets the whole schema.
    if (!existed || database::tableNames(d).isEmpty()) {
        QString reason;
        if (!createSchema(d, &reason)) {
            database::close(logicalPath);
            if (!existed)
                QFile::remove(real);
            if (error)
                *error = QStringLiteral("Impossibile aprire il database %1: %2").arg(logicalPath, reason);
            return QSqlDatabase();
        }
    }
    return d;
}

}  // namespace db
