/*
 * Imports an order file received from an outlet as a new order, and lists or deletes such files in
 * the outlet folder. importOrder works in two passes. First it reads every record through one
 * fixed layout, keeping the single "A" header and turning every other record into a Row, and it
 * files any bad record in the report. Only when nothing was rejected and a header was found does
 * it open an ImportRun, create the order header and write one line per Row through a LineWriter.
 * The file is deleted and the Imported summary handed back only after the run commits.
 */
#include "orders/outletfiles.h"

#include "app/modulo1.h"
#include "import/articles.h"
#include "import/records.h"
#include "import/run.h"
#include "orders/articleline.h"
#include "platform/drive.h"

#include <QFileInfo>
#include <optional>

namespace orders::outlet {

namespace {

// Header fields (data, cliente, sede) and line fields (ean, codice, quantita) overlap the same
// columns; column 1 decides which set a record is read by. The layout is built once, on first use,
// with a record width of 49.
const imports::Layout& layout() {
    static const imports::Layout l = imports::Layout{
        {.name = "tipo", .start = 1, .length = 1},
        {.name = "data", .start = 2, .length = 6},
        {.name = "cliente", .start = 10, .length = 5, .kind = imports::Kind::Whole},
        {.name = "sede", .start = 15, .length = 2, .kind = imports::Kind::Whole},
        {.name = "ean", .start = 2, .length = 13},
        {.name = "codice", .start = 10, .length = 5, .kind = imports::Kind::Whole},
        {.name = "quantita", .start = 15, .length = 5, .kind = imports::Kind::Whole},
    }.width(49);
    return l;
}

// A non-header record, kept between parsing and writing; type is whatever the record's first
// column holds other than 'A'.
struct Row {
    QChar type;
    QString ean;      // columns 2-14
    qint64 code = 0;  // "C": the article code
    qint64 quantity = 0;
};

}  // namespace

QString folder() { return M().unita_disco + QStringLiteral("\\sorvel\\"); }

// The base-name check refuses the folder's own "ordine" files whatever their case or extension:
// "ORDINE.pdf" is refused, "ord123.txt" is accepted.
bool isOrderFile(const QString& name) {
    return drive::matches(QStringLiteral("ord*.*"), name) &&
           QFileInfo(name).baseName().compare(QLatin1String("ordine"), Qt::CaseInsensitive) != 0;
}

QStringList orderFiles() {
    QStringList out;
    for (const QString& real : drive::list(folder() + QStringLiteral("ord*.*"))) {
        const QString name = QFileInfo(real).fileName();
        // The listing pattern alone would also return the "ordine.*" files, so each name is
        // checked again.
        if (isOrderFile(name))
            out << name;
    }
    return out;
}

int deleteFiles(const QStringList& names) {
    int n = 0;
    for (const QString& name : names) {
        // A name holding a path separator is skipped, so only files directly in folder() are
        // removed.
        if (!isOrderFile(name) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            continue;
        // A file counts only when drive::remove reports more than 0.
        n += drive::remove(folder() + name) > 0 ? 1 : 0;
    }
    return n;
}

int32_t firstFree(QSqlDatabase db, int32_t year) { return lastNumber(db, year) + 1; }

imports::ImportReport importOrder(QSqlDatabase db, const QString& path, int32_t year, const QString& codlis, Imported* out,
                                  progress::Callback progress) {
    imports::ImportReport report;
    Imported got;
    imports::RecordReader reader(layout(), &report);
    // A file that cannot be opened returns the report as the reader left it; nothing is written.
    if (!reader.open(path))
        return report;
    const auto cTipo = layout().col("tipo"), cData = layout().col("data"), cCliente = layout().col("cliente"),
               cSede = layout().col("sede"), cEan = layout().col("ean"), cCodice = layout().col("codice"),
               cQuantita = layout().col("quantita");

    // Parse first: the whole file is checked before anything is written.
    std::optional<int> headerLine;
    QList<Row> rows;
    imports::Record r;
    while (reader.next(r)) {
        // A piece of a record a CR cut is no header and no line, whatever its first column says.
        if (const std::optional<imports::Problem> p = r.lineProblem()) {
            report.reject(r, p->field, p->reason);
            continue;
        }
        const QChar type = r.text(cTipo).at(0);
        if (type == QLatin1Char('A')) {
            // A second header is rejected and names the line of the first, which stays the one
            // used.
            if (headerLine) {
                report.reject(r, QString(), QStringLiteral("seconda testata d'ordine (la prima è alla riga %1)").arg(*headerLine));
                continue;
            }
            headerLine = r.line();
            // The 6-column date field carries day and month with their separators, and the current
            // year is appended: "05/03/" reads as 5 March of this year.
            const QString text = r.text(cData) + QString::number(QDate::currentDate().year());
            const QDate date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!date.isValid()) {
                report.reject(r, QStringLiteral("data"), QStringLiteral("\"%1\" non è una data").arg(r.text(cData)));
                continue;
            }
            const auto cliente = r.whole(cCliente), sede = r.whole(cSede);
            if (!cliente) {
                report.reject(r, QStringLiteral("cliente"), cliente.problem);
                continue;
            }
            if (!sede) {
                report.reject(r, QStringLiteral("sede"), sede.problem);
                continue;
            }
            got.date = date;
            got.cliente = int(cliente.value);
            got.sede = int(sede.value);
            // The header never becomes a Row, so it is not counted in the lines.
            continue;
        }
        Row row;
        row.type = type;
        row.ean = r.text(cEan);
        // Every non-header record needs a whole quantity; only a 'C' record also needs a code.
        const auto quantity = r.whole(cQuantita);
        if (!quantity) {
            report.reject(r, QStringLiteral("quantita"), quantity.problem);
            continue;
        }
        row.quantity = quantity.value;
        if (type == QLatin1Char('C')) {
            const auto code = r.whole(cCodice);
            if (!code) {
                report.reject(r, QStringLiteral("codice"), code.problem);
                continue;
            }
            row.code = code.value;
        }
        rows << row;
    }
    // One rejection is enough to refuse the whole file before the database is touched.
    if (!report.rejections.isEmpty()) {
        report.error = QStringLiteral("Il file %1 contiene righe non corrette: nessun ordine è stato scritto").arg(path);
        return report;
    }
    if (!headerLine) {
        // The reader's line count tells an empty file from one that has lines but no header.
        report.error = reader.lineCount() == 0 ? QStringLiteral("Il file %1 è vuoto").arg(path)
                                               : QStringLiteral("Il file %1 non contiene la testata dell'ordine (record A)").arg(path);
        return report;
    }

    imports::ImportRun run(db, report, std::move(progress));
    if (!run.begin())
        return report;
    // One progress step is taken per Row written.
    run.setTotal(rows.size());
    OrderHeader h;
    h.dataOr = got.date;
    h.cliente = got.cliente;
    h.dsccliente = QStringLiteral("*************");
    h.codsede = got.sede;
    h.dscsede = QStringLiteral("******");
    h.codlis = codlis;
    QString error;
    // The order number is taken in `year` inside the run's transaction; the customer and site
    // descriptions are only asterisks.
    got.key = createOrder(db, year, h, &error);
    if (!got.key.isValid()) {
        run.fail(error);
        return report;
    }
    LineWriter writer(db, got.key);
    if (!writer.isValid()) {
        run.fail(writer.error());
        return report;
    }
    imports::ArticleLookup lookup(db);
    const QDate today = QDate::currentDate();
    for (const Row& row : rows) {
        std::optional<imports::Article> a;
        if (row.type == QLatin1Char('B'))
            a = lookup.articleOfEan(row.ean);
        else
            a = lookup.article(row.type == QLatin1Char('C') ? row.code : 0);
        OrderLine l = a ? lineOfArticle(*a, today) : notFoundLine();
        l.quantita = row.quantity;
        if (a) {
            // colli holds the pieces that pieces() derives from the record's packages and the
            // article's imbart, and totrig is przart times those pieces.
            const double pezzi = pieces(double(row.quantity), a->imbart);
            l.colli = pezzi;
            l.totrig = (a->przart * pezzi).toDouble();
            // A line by article code carries the article's own EAN.
            l.eanrig = row.type == QLatin1Char('B') ? row.ean : a->ea1art;
        } else {
            ++got.notFound;
            l.eanrig = row.ean;
        }
        // add returning 0 is a failed write, which ends the import without a commit.
        if (writer.add(l) == 0) {
            run.fail(writer.error());
            return report;
        }
        ++report.rowsWritten;
        // A false step ends the import without a commit.
        if (!run.step())
            return report;
    }
    got.lines = int(rows.size());
    // The deletion is only scheduled here; it happens after the commit.
    run.deleteAfterCommit(path);
    if (!run.commit())
        return report;
    // out is filled only after a successful commit.
    if (out)
        *out = got;
    return report;
}

}  // namespace orders::outlet
