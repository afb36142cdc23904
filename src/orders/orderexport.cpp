/*
 * Writes an order's lines into a copy of a workbook template; the template and the export file
 * both sit in the data folder on drive C. ensureExportTemplate saves an empty workbook only when
 * no template exists. writeExportWorkbook returns the open error when the template is missing, so
 * the template must be ensured first. Each movimenti line, in bns order, becomes one sheet row.
 */
#include "orders/orderexport.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/workbook.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace orders {

QString exportTemplatePath() { return QStringLiteral("C:") + M().cartella_dati + QStringLiteral("origine.xlsx"); }

QString exportFileName() {
    // The six-zero pattern pads the code, so 42 gives "000042ordexc.xlsx".
    return conv::format(M().codice_fat, QStringLiteral("000000")) + QStringLiteral("ordexc.xlsx");
}

QString exportWorkbookPath() { return QStringLiteral("C:") + M().cartella_dati + exportFileName(); }

QString ensureExportTemplate() {
    const QString logical = exportTemplatePath();
    const QString real = drive::realPath(logical);
    // An existing file is kept as it is and counts as success.
    if (QFileInfo(real).isFile())
        return {};
    // The program's own template: one sheet "Foglio1", which the export fills from row 1; number
    // formats and widths are left to whoever replaces it with a template of their own.
    drive::makeParent(logical);
    auto book = workbook::Workbook::create();
    const QString err = book->saveAs(real, workbook::Workbook::Format::Xlsx);
    return err;
}

QString writeExportWorkbook(QSqlDatabase db, const OrderKey& key, int* rows) {
    // Zeroed first, so every early error return reports no rows written.
    if (rows)
        *rows = 0;
    const QString templ = drive::realPath(exportTemplatePath());
    QString err;
    auto book = workbook::Workbook::open(templ, &err);
    if (!book)
        return err;
    workbook::Sheet* sheet = book->sheet(QStringLiteral("Foglio1"));
    if (!sheet)
        return QStringLiteral("Il file %1 non ha il foglio Foglio1").arg(exportTemplatePath());
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT articoli, eanrig, descrizione, unitam, imballo, prezzo, quantita, "
                                                  "iva FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                                   {key.anno, key.numero}, &err);
    if (!err.isEmpty())
        return err;
    int row = 0;
    while (q.next()) {
        ++row;
        // Query column c lands in sheet column c+1 from row 1, so an order with no lines saves the
        // template unchanged.
        for (int c = 0; c < 8; ++c)
            sheet->setValue(row, c + 1, q.value(c));
    }
    if (rows)
        *rows = row;
    drive::makeParent(exportWorkbookPath());
    return book->saveAs(drive::realPath(exportWorkbookPath()), workbook::Workbook::Format::Xlsx);
}

}  // namespace orders
