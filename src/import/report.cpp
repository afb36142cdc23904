#include "import/report.h"

#include "import/records.h"
#include "platform/workbook.h"

namespace imports {

QString Rejection::message() const {
    QString s = file;
    if (!sheet.isEmpty())
        s += QStringLiteral(", foglio %1").arg(sheet);
    s += QStringLiteral(", riga %1").arg(line);
    if (!sheet.isEmpty() && column > 0) {
        s += QStringLiteral(", colonna %1").arg(workbook::columnName(column));
        if (!field.isEmpty())
            s += QStringLiteral(" (%1)").arg(field);
    } else if (!field.isEmpty()) {
        s += QStringLiteral(", campo %1").arg(field);
    }
    return s + QStringLiteral(": ") + reason;
}

void ImportReport::reject(Rejection r) {
    ++skipped;
    ++rejected;
    if (rejections.size() >= kKept)
        return;
    if (r.text.size() > kKeptText)
        r.text.truncate(kKeptText);
    rejections.append(std::move(r));
}

void ImportReport::reject(const Record& r, const QString& field, const QString& reason) {
    if (rejections.size() >= kKept) {
        ++skipped;
        ++rejected;
        return;
    }
    reject(Rejection{r.file(), r.line(), field, reason, r.head(kKeptText), r.sheet(),
                     r.fieldColumn(r.layout().col(field))});
}

void ImportReport::reject(const QString& file, int line, const QString& field, const QString& reason,
                          const QString& text) {
    reject(Rejection{file, line, field, reason, text, QString(), 0});
}

bool ImportReport::fail(const QString& reason, ErrorKind kind) {
    if (error.isEmpty()) {
        error = reason;
        errorKind = kind;
    }
    return false;
}

QString ImportReport::counts() const {
    return QStringLiteral("Righe lette: %1; righe scritte: %2; righe scartate: %3")
        .arg(linesRead)
        .arg(rowsWritten)
        .arg(skipped);
}

QStringList ImportReport::rejectionMessages() const {
    QStringList out;
    out.reserve(rejections.size());
    for (const Rejection& r : rejections)
        out.append(r.message());
    return out;
}

namespace {

QString skippedText(int n) {
    return n == 1 ? QStringLiteral("1 riga scartata") : QStringLiteral("%1 righe scartate").arg(n);
}

QString warningsText(qsizetype n) {
    return n == 1 ? QStringLiteral("1 avviso") : QStringLiteral("%1 avvisi").arg(n);
}

}  // namespace

QString ImportReport::status() const {
    if (cancelled)
        return QStringLiteral("Importazione interrotta: nessuna modifica all'archivio");
    if (!error.isEmpty())
        return QStringLiteral("Importazione non riuscita: %1").arg(error);
    if (skipped > 0 && !warnings.isEmpty())
        return QStringLiteral("Importazione terminata con %1 e %2").arg(skippedText(skipped), warningsText(warnings.size()));
    if (skipped > 0)
        return QStringLiteral("Importazione terminata con %1").arg(skippedText(skipped));
    if (!warnings.isEmpty())
        return QStringLiteral("Importazione terminata con %1").arg(warningsText(warnings.size()));
    return QStringLiteral("Importazione terminata con successo");
}

QString ImportReport::text(int maxLines) const {
    QStringList out;
    out.append(status());
    out.append(counts());
    const int shown = int(qMin<qsizetype>(rejections.size(), maxLines));
    for (int i = 0; i < shown; ++i)
        out.append(rejections.at(i).message());
    const qsizetype more = rejected - shown;
    if (more == 1)
        out.append(QStringLiteral("... e un'altra riga scartata"));
    else if (more > 1)
        out.append(QStringLiteral("... e altre %1 righe scartate").arg(more));
    out.append(warnings);
    return out.join(QLatin1Char('\n'));
}

}  // namespace imports
