#include "db/schema.h"

#include "platform/database.h"
#include "platform/drive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>

// Conventions of the tables below. Text columns compare and sort without regard to case (COLLATE
// NOCASE) and carry the width the program writes, as documentation: SQLite keeps whatever it is
// given. Whole numbers are INTEGER, single, double and currency values REAL, dates ISO text, yes/no
// INTEGER 0/1. Index names are global in an SQLite file, so each is "<table>_<name>"; a record set
// finds "primary" of a table under "<table>_primary" (platform/database.h).

namespace db {

namespace {

QString txt(int width) { return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(width); }
const QString kMemo = QStringLiteral("TEXT COLLATE NOCASE");
const QString kInt = QStringLiteral("INTEGER");
const QString kReal = QStringLiteral("REAL");
const QString kDate = QStringLiteral("TEXT");

IndexDef index(const char* name, std::initializer_list<const char*> cols, bool unique = false, const char* where = nullptr) {
    IndexDef i;
    i.name = QString::fromLatin1(name);
    i.unique = unique;
    for (const char* c : cols)
        i.columns << QString::fromLatin1(c);
    i.where = QString::fromLatin1(where);
    return i;
}

QList<TableDef> datiTables() {
    QList<TableDef> t;

    // The outlet's own record: exactly the row with codcliente = 1 matters.
    TableDef clienti{QStringLiteral("clienti"),
                     {{"codcliente", kInt}, {"dsccliente", txt(35)}, {"codfat", txt(10)}, {"codfis", txt(35)},
                      {"piva", txt(35)}, {"indirizzo", txt(45)}, {"cap", txt(5)}, {"citta", txt(20)},
                      {"provincia", txt(2)}, {"nazione", txt(20)}, {"telefono1", txt(50)}, {"telefono2", txt(50)},
                      {"fax", txt(16)}, {"codpagamento", kInt}, {"listino", txt(2)}, {"cc", txt(10)},
                      {"riferi", txt(80)}, {"distri", txt(20)}, {"cedi", kInt}, {"arro", kInt}, {"iper", kInt},
                      {"cash", kInt}, {"bofa", kInt}, {"tiposcarico", txt(1)}, {"server", txt(50)},
                      {"postam", txt(50)}, {"passm", txt(50)}, {"postad", txt(50)}, {"super", kInt},
                      {"superette", kInt}},
                     {index("primary", {"codcliente"}, true)},
                     {}};
    for (int i = 1; i <= 12; ++i)
        clienti.columns.append({QStringLiteral("posiz%1").arg(i), txt(1)});
    clienti.columns.append({QStringLiteral("dec"), kInt});
    t << clienti;

    t << TableDef{QStringLiteral("sedi"),
                  {{"codcliente", kInt}, {"codsede", kInt}, {"dscsede", txt(45)}, {"indirizzo", txt(45)},
                   {"cap", txt(5)}, {"citta", txt(20)}, {"provincia", txt(2)}, {"telefono1", txt(16)},
                   {"telefono2", txt(16)}, {"fax", txt(16)}, {"note", kMemo}, {"codpagamento", kInt},
                   {"ric", kInt}, {"codfat", kInt}},
                  {index("primary", {"codcliente", "codsede"}, true)},
                  {}};

    // The article fields the price list fills; variazioni repeats them.
    const QList<ColumnDef> articleFields{
        {"codart", kInt},     {"desart", txt(30)}, {"umart", txt(2)},   {"imbart", kReal},   {"przart", kReal},
        {"ivart", kInt},      {"ea1art", txt(13)}, {"desgru", txt(20)}, {"dessot", txt(20)}, {"desfor", txt(35)},
        {"tipges", txt(1)},   {"tipart", txt(1)},  {"stato", txt(10)},  {"przpub", kReal},   {"marchio", txt(1)},
        {"codrep", kInt},     {"przoff", kReal},   {"data1", kDate},    {"data2", kDate},    {"fl1art", kInt},
        {"fl3art", txt(2)},   {"Colli", kReal},    {"quantiuo", kReal}};
    t << TableDef{QStringLiteral("articolo"), articleFields,
                  {index("primary", {"codart"}, true), index("desart", {"desart"}),
                   // The price-list picker's group tree, group choice and price sort over the whole list.
                   index("gruppi", {"desgru", "dessot", "tipges"}), index("przart", {"przart"}),
                   // The pickers: the few articles on order, whose figures every opening clears and sets again
                   // (an index of those rows alone, so no opening reads the whole list), and the article
                   // list's order, the picked articles first.
                   index("ordinato", {"quantiuo"}, false, "quantiuo <> 0"), index("colli", {"Colli DESC", "desart"})},
                  {}};

    t << TableDef{QStringLiteral("codean"),
                  {{"eanare", txt(13)}, {"codare", kInt}, {"statoe", txt(10)}},
                  {index("keyean", {"eanare"}), index("codare", {"codare"})},
                  {}};

    // A code may occur twice here, so its "primary" (sought by the order print) is not unique.
    t << TableDef{QStringLiteral("variazioni"),
                  articleFields + QList<ColumnDef>{{"przvec", kReal}, {"perc", kInt}},
                  // "desart": the list of new and re-priced articles opens and searches in description order.
                  {index("primary", {"codart"}), index("desart", {"desart"})},
                  {}};

    t << TableDef{QStringLiteral("listini"),
                  {{"codlis", txt(2)}, {"dsclistino", txt(50)}, {"note", txt(10)}, {"datafine", txt(10)}},
                  {index("codlis", {"codlis"})},
                  {}};

    t << TableDef{QStringLiteral("testa"),
                  {{"Anno", kInt}, {"Numero", kInt}, {"DataOr", kDate}, {"cliente", kInt}, {"dsccliente", txt(35)},
                   {"codsede", kInt}, {"dscsede", txt(35)}, {"codlis", txt(2)}, {"fl3ts", txt(1)},
                   {"fl1ts", txt(1)}, {"Impon", kReal}, {"iva", kReal}, {"Totale", kReal},
                   {"ordine_tipo", txt(15)}, {"data1", txt(10)}, {"data2", txt(10)}},
                  {index("primary", {"Anno", "Numero"}, true)},
                  {}};

    t << TableDef{QStringLiteral("movimenti"),
                  {{"bannoc", kInt}, {"bnumer", kInt}, {"bns", kInt}, {"bdator", kDate}, {"articoli", kInt},
                   {"eanrig", txt(13)}, {"descrizione", txt(35)}, {"unitam", txt(2)}, {"imballo", kReal},
                   {"quantita", kReal}, {"colli", kReal}, {"prezzo", kReal}, {"iva", kInt}, {"totrig", kReal},
                   {"desgru", txt(20)}, {"note", txt(255)}, {"des50", txt(50)}, {"bflag1", kInt},
                   {"bflag3", kInt}, {"desfor", txt(35)}, {"bflag2", txt(1)}},
                  {index("primary", {"bannoc", "bnumer", "bns"})},
                  {}};

    t << TableDef{QStringLiteral("unita"), {{"codice", txt(2)}, {"descrizione", txt(20)}}, {index("codice", {"codice"})}, {}};
    t << TableDef{QStringLiteral("gruppi"), {{"codice", kInt}, {"descrizione", txt(35)}, {"ricarica", kReal}}, {}, {}};
    t << TableDef{QStringLiteral("tabsca"), {{"tcod", kInt}, {"tdsc", txt(50)}}, {index("tcod", {"tcod"})}, {}};
    t << TableDef{QStringLiteral("eanconv"),
                  {{"CodFor", kInt}, {"Ean", txt(13)}, {"fatconv", kReal}, {"Azione", txt(1)},
                   {"EanAlternativo", txt(13)}},
                  {},
                  {}};

    // Promotion headers and lines, rebuilt by every promotion import; found by criteria, no index.
    t << TableDef{QStringLiteral("locte"),
                  {{"Anno", kInt}, {"Numero", kInt}, {"codutente", kInt}, {"dataor", txt(8)},
                   {"dsccliente", txt(45)}, {"cliente", kInt}, {"Data1", txt(8)}, {"Data2", txt(8)},
                   {"tipo", txt(1)}},
                  {},
                  {}};
    t << TableDef{QStringLiteral("locmo"),
                  {{"bnumer", kInt},      {"bannoc", kInt},      {"bdator", txt(8)},   {"bns", kInt},
                   {"articoli", kInt},    {"codafo", txt(9)},    {"eanrig", txt(13)},  {"descrizione", txt(35)},
                   {"desa100", txt(100)}, {"imballo", kReal},    {"unitam", txt(2)},   {"iva", txt(2)},
                   {"costof", kReal},     {"przpub", kReal},     {"przpro", kReal},    {"marg", kReal},
                   {"ric", kInt},         {"taglia", txt(15)},   {"codrep", kInt},     {"dsccolore", txt(20)},
                   {"desfor", txt(45)},   {"codute", kInt},      {"tipmov", txt(2)},   {"bflag1", kInt},
                   {"bflag2", txt(1)},    {"quantita", kReal},   {"colli", kReal},     {"sconto", kReal},
                   {"scopro", kReal},     {"commesso", kReal},   {"prezzo", kReal},    {"cosmp", kReal},
                   {"codpro", kInt},      {"desgru", txt(20)},   {"Sel", kReal},       {"codfor", kInt}},
                  {},
                  {}};

    // The group index of the price-list catalogue: one row per group opened during a print.
    t << TableDef{QStringLiteral("indice"),
                  {{"gruppo", kInt}, {"sottogruppo", kInt}, {"descrizione", txt(20)}, {"descrizioneb", txt(20)},
                   {"pagine", kInt}},
                  {},
                  {}};

    // Promotion prices by EAN for the Telxon import; several rows may carry one EAN.
    t << TableDef{QStringLiteral("promozioni"),
                  {{"eanarp", txt(13)}, {"dalarp", kDate}, {"allarp", kDate}, {"przarp", kReal}},
                  {index("eanpro", {"eanarp"})},
                  {}};

    // The other store program's article list, read by two promotion imports.
    t << TableDef{QStringLiteral("listi01"),
                  {{"codart", kInt}, {"Desart", txt(50)}, {"desgru", txt(20)}, {"desfor", txt(35)},
                   {"imbart", kReal}, {"umart", txt(2)}, {"ivart", kInt}, {"cofart", kReal}, {"cobart", kReal},
                   {"cosmp", kReal}, {"codafo", txt(6)}, {"przpub", kReal}},
                  {index("primary", {"codart"}), index("codafo", {"codafo"})},
                  {}};

    // One row per article and EAN code for the second price-list picker. A view, so it always shows
    // the article master; a quantity typed into its Colli is stored in the article's own Colli.
    TableDef doppio;
    doppio.name = QStringLiteral("doppio");
    doppio.viewStatements = QStringList{
        QStringLiteral("CREATE VIEW doppio AS SELECT articolo.Colli AS Colli, articolo.codart AS codart, "
                       "codean.codare AS codare, codean.eanare AS eanare, codean.eanare AS \"codean.eanare\", "
                       "articolo.ea1art AS ea1art, articolo.desgru AS desgru, articolo.dessot AS dessot, "
                       "articolo.desart AS desart, articolo.umart AS umart, articolo.imbart AS imbart, "
                       "articolo.przart AS przart, articolo.ivart AS ivart, articolo.desfor AS desfor, "
                       "articolo.stato AS stato, articolo.tipges AS tipges "
                       "FROM articolo JOIN codean ON codean.codare = articolo.codart"),
        QStringLiteral("CREATE TRIGGER doppio_colli INSTEAD OF UPDATE OF Colli ON doppio BEGIN "
                       "UPDATE articolo SET Colli = NEW.Colli WHERE codart = OLD.codart; END"),
    };
    t << doppio;
    return t;
}

QList<TableDef> inventarioTables() {
    // Counted lines by year and month; rows are only ever added. ns is numbered by one import only,
    // so the others leave it at 0.
    return {TableDef{QStringLiteral("Inventario"),
                     {{"anno", kInt}, {"mese", kInt}, {"articolo", kInt}, {"ean", txt(13)}, {"imballo", kInt},
                      {"prezzo", kReal}, {"quantita", kReal}, {"Colli", kReal}, {"descrizione", txt(30)},
                      {"iva", kInt}, {"unitam", txt(2)}, {"totrig", kReal}, {"ns", QStringLiteral("INTEGER DEFAULT 0")}},
                     {},
                     {}}};
}

QString quote(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString createTable(const TableDef& t) {
    QStringList cols;
    for (const ColumnDef& c : t.columns)
        cols << c.name + QLatin1Char(' ') + c.type;
    return QStringLiteral("CREATE TABLE ") + t.name + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

QString indexName(const TableDef& t, const IndexDef& i) { return t.name + QLatin1Char('_') + i.name; }

QString createIndex(const TableDef& t, const IndexDef& i, bool unique) {
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)%5")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), indexName(t, i), t.name, i.columns.join(QStringLiteral(", ")),
             i.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + i.where);
}

QStringList statementsOf(const TableDef& t) {
    if (t.isView())
        return t.viewStatements;
    QStringList s{createTable(t)};
    for (const IndexDef& i : t.indexes)
        s << createIndex(t, i, i.unique);
    return s;
}

}  // namespace

const QList<TableDef>& tables(File file) {
    static const QList<TableDef> dati = datiTables();
    static const QList<TableDef> inventario = inventarioTables();
    return file == File::Dati ? dati : inventario;
}

QStringList schemaStatements(File file) {
    QStringList s;
    for (const TableDef& t : tables(file))
        s << statementsOf(t);
    return s;
}

bool createSchema(QSqlDatabase db, QString* error) { return createSchema(db, File::Dati, error); }

bool createSchema(QSqlDatabase db, File file, QString* error) {
    database::Transaction tx(db);
    QStringList statements = schemaStatements(file);
    statements << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
    for (const QString& st : statements) {
        QString reason;
        if (!database::exec(db, st, {}, &reason)) {
            // The statement stays out of the message: it means nothing to the user.
            if (error)
                *error = QStringLiteral("creazione delle tabelle non riuscita: %1").arg(reason);
            return false;
        }
    }
    QString why;
    if (!tx.commit(&why)) {
        if (error)
            *error = QStringLiteral("creazione delle tabelle non riuscita: %1").arg(why);
        return false;
    }
    return true;
}

int schemaVersion(QSqlDatabase db) {
    QString err;
    QSqlQuery q = database::select(db, QStringLiteral("PRAGMA user_version"), {}, &err);
    if (!err.isEmpty() || !q.next())
        return -1;
    return q.value(0).toInt();
}

MigrationResult migrate(QSqlDatabase db, File file) {
    MigrationResult r;
    const int version = schemaVersion(db);
    r.fromVersion = version;
    if (version < 0) {
        r.ok = false;
        r.error = QStringLiteral("impossibile leggere la versione del database");
        return r;
    }
    if (version > kSchemaVersion) {
        r.ok = false;
        r.error = QStringLiteral("il database è stato creato da una versione più recente del programma "
                                 "(versione %1 del database, questo programma arriva alla %2): "
                                 "il file non è stato modificato, aggiornare il programma prima di usarlo")
                      .arg(version)
                      .arg(kSchemaVersion);
        return r;
    }
    if (version == kSchemaVersion)
        return r;

    database::Transaction tx(db);
    const auto fail = [&](const QString& reason) {
        r.ok = false;
        r.error = QStringLiteral("aggiornamento della struttura del database non riuscito: %1").arg(reason);
        r.executed.clear();
        return r;
    };
    const auto execute = [&](const QString& st) {
        QString reason;
        if (!database::exec(db, st, {}, &reason)) {
            r.error = reason;
            return false;
        }
        r.executed << st;
        return true;
    };

    // What the file holds: every named object by lower-case name and type.
    QHash<QString, QString> objects;
    {
        QString err;
        QSqlQuery q = database::select(db, QStringLiteral("SELECT lower(name), type FROM sqlite_master"), {}, &err);
        if (!err.isEmpty())
            return fail(err);
        while (q.next())
            objects.insert(q.value(0).toString(), q.value(1).toString());
    }

    for (const TableDef& t : tables(file)) {
        const QString existing = objects.value(t.name.toLower());
        if (t.isView()) {
            // Whatever the user keeps under that name (a table of his own) stays as it is.
            if (!existing.isEmpty())
                continue;
            for (const QString& st : t.viewStatements)
                if (!execute(st))
                    return fail(r.error);
            continue;
        }
        if (existing.isEmpty()) {
            for (const QString& st : statementsOf(t))
                if (!execute(st))
                    return fail(r.error);
            continue;
        }
        if (existing != QLatin1String("table"))
            continue;  // a view of the same name: not ours to change
        QSet<QString> have;
        for (const QString& c : database::columnNames(db, t.name))
            have.insert(c.toLower());
        for (const ColumnDef& c : t.columns) {
            if (have.contains(c.name.toLower()))
                continue;
            if (!execute(QStringLiteral("ALTER TABLE ") + quote(t.name) + QStringLiteral(" ADD COLUMN ") + c.name +
                         QLatin1Char(' ') + c.type))
                return fail(r.error);
            have.insert(c.name.toLower());
        }
        for (const IndexDef& i : t.indexes) {
            if (objects.contains(indexName(t, i).toLower()))
                continue;
            if (execute(createIndex(t, i, i.unique)))
                continue;
            // Rows an older program left with a repeated key stay: the index is made without the
            // uniqueness rather than the data changed.
            if (!i.unique || !execute(createIndex(t, i, false)))
                return fail(r.error);
        }
    }
    if (!execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
        return fail(r.error);
    QString why;
    if (!tx.commit(&why))
        return fail(QStringLiteral("salvataggio non riuscito: %1").arg(why));
    return r;
}

QSqlDatabase openOrCreate(const QString& logicalPath, QString* error) {
    return openOrCreate(logicalPath, File::Dati, error);
}

QSqlDatabase openOrCreate(const QString& logicalPath, File file, QString* error) {
    const QString real = drive::realPath(logicalPath);
    const QFileInfo info(real);
    const bool existed = info.isFile();
    const bool emptyFile = existed && info.size() == 0;
    const auto fail = [&](const QString& reason) {
        database::close(logicalPath);
        if (error)
            *error = QStringLiteral("Impossibile aprire il database %1: %2").arg(logicalPath, reason);
        return QSqlDatabase();
    };
    QString err;
    QSqlDatabase d = database::open(logicalPath, &err, existed);
    if (!d.isOpen()) {
        if (error)
            *error = err;
        return QSqlDatabase();
    }
    const QString damaged = QStringLiteral("il file è danneggiato e non può essere usato; ripristinare una copia di sicurezza");

    bool create = !existed || emptyFile;
    if (!create) {
        // A file whose schema cannot be read is damaged, not new: creating tables in it would only
        // bury the damage under an error about the tables.
        QString reason;
        QSqlQuery q = database::select(d, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), {}, &reason);
        if (!reason.isEmpty() || !q.next()) {
            q = QSqlQuery();
            d = QSqlDatabase();
            return fail(reason.contains(QStringLiteral("bloccato")) ? reason : damaged);
        }
        const int count = q.value(0).toInt();
        q = QSqlQuery();
        if (count == 0) {
            // Without tables, pages in use mean a schema was lost; an empty file left by a creation
            // that did not finish has none.
            QSqlQuery pages = database::select(d, QStringLiteral("SELECT page_count - freelist_count FROM pragma_page_count, pragma_freelist_count"));
            if (!pages.next() || pages.value(0).toLongLong() > 1) {
                pages = QSqlQuery();
                d = QSqlDatabase();
                return fail(damaged);
            }
            create = true;
        }
    }
    if (create) {
        QString reason;
        if (!createSchema(d, file, &reason)) {
            d = QSqlDatabase();
            database::close(logicalPath);
            if (!existed)
                QFile::remove(real);
            if (error)
                *error = QStringLiteral("Impossibile aprire il database %1: %2").arg(logicalPath, reason);
            return QSqlDatabase();
        }
        return d;
    }
    const MigrationResult m = migrate(d, file);
    if (!m.ok) {
        d = QSqlDatabase();
        return fail(m.error);
    }
    return d;
}

}  // namespace db
