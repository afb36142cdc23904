/*
 * Builds an import's report texts from the rejections the readers and sources send it. Every
 * reject() overload ends in reject(Rejection), which counts each rejected line in skipped and
 * rejected but keeps at most kKept of them, each with its text cut to kKeptText. status(),
 * counts() and the rejections make the short text() and the full rejectionListing(). Both tell how
 * many rejected lines go unshown by subtracting what they list from rejected.
 */
#include "import/report.h"

#include "import/records.h"
#include "platform/workbook.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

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

// The cap is checked first, so a full report does not decode the head or find the column of a line
// it would drop; the counts still grow, as they would in reject(Rejection).
void ImportReport::reject(const Record& r, const QString& field, const QString& reason) {
    if (rejections.size() >= kKept) {
        ++skipped;
        ++rejected;
        return;
    }
    // A field the layout lacks has column 0, so its message names it as "campo" even for a sheet.
    reject(Rejection{r.file(), r.line(), field, reason, r.head(kKeptText), r.sheet(),
                     r.fieldColumn(r.layout().col(field))});
}

void ImportReport::reject(const QString& file, int line, const QString& field, const QString& reason,
                          const QString& text) {
    // With no sheet and column 0, the message always takes the "campo" form.
    reject(Rejection{file, line, field, reason, text, QString(), 0});
}

// Only the first error and its kind are kept, so later failures cannot hide the cause. It always
// returns false.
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

// The first condition that holds wins: a cancelled import hides an error, and an error hides
// skipped lines and warnings.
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

QStringList ImportReport::shownRejections(int maxLines, const QString& listed) const {
    QStringList out;
    // A negative maxLines shows nothing.
    const int shown = int(qMin<qsizetype>(rejections.size(), qMax(maxLines, 0)));
    for (int i = 0; i < shown; ++i)
        out.append(rejections.at(i).message());
    // rejected also counts lines beyond the kKept cap. With 120 rejected, 100 kept and maxLines
    // 10, this appends "... e altre 110 righe scartate".
    const qsizetype more = rejected - shown;
    if (more == 1)
        out.append(QStringLiteral("... e un'altra riga scartata"));
    else if (more > 1)
        out.append(QStringLiteral("... e altre %1 righe scartate").arg(more));
    if (!listed.isEmpty())
        out.append(listed);
    return out;
}

QString ImportReport::text(int maxLines, const QString& listed) const {
    QStringList out;
    out.append(status());
    out.append(counts());
    out.append(shownRejections(maxLines, listed));
    out.append(warnings);
    return out.join(QLatin1Char('\n'));
}

namespace {

// A control character, as the symbol that stands for it: a CR or LF (of a line as read, or of a cell a
// reason quotes) would end the listing's line where it stands, a NUL would show as nothing.
QString withVisibleControls(QString t) {
    // Codes below 0x20 map to the control pictures at 0x2400 plus the code, so CR (0x0D) becomes
    // U+240D. DEL becomes U+2421.
    for (QChar& c : t) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph)
            c = QChar(QChar::ReplacementCharacter);
    }
    return t;
}

}  // namespace

QString ImportReport::rejectionListing(const QDateTime& when) const {
    // The sources report their rejections as they meet them (a rule of the records, then the change
    // they make): the listing follows each file's lines, the files in the order they first appear.
    const auto place = [](const Rejection& r) { return r.file + QChar(0) + r.sheet; };
    // Each file and sheet gets the index of its first rejection; sorting on that index keeps files
    // in the order they first appear.
    QHash<QString, int> order;
    for (const Rejection& r : rejections) {
        const QString p = place(r);
        if (!order.contains(p))
            order.insert(p, int(order.size()));
    }
    QList<const Rejection*> sorted;
    sorted.reserve(rejections.size());
    for (const Rejection& r : rejections)
        sorted.append(&r);
    // A stable sort keeps the rejections of one line in the order they were reported.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Rejection* a, const Rejection* b) {
        return std::pair{order.value(place(*a)), a->line} < std::pair{order.value(place(*b)), b->line};
    });

    QStringList out;
    out.append(QStringLiteral("Righe scartate dall'importazione del %1 alle %2")
                   .arg(when.toString(QStringLiteral("dd/MM/yyyy")), when.toString(QStringLiteral("HH:mm:ss"))));
    out.append(status());
    out.append(counts());
    for (const Rejection* r : std::as_const(sorted)) {
        out.append(QString());
        out.append(withVisibleControls(r->message()));
        if (!r->text.isEmpty())
            out.append(QStringLiteral("    riga letta: ") + withVisibleControls(r->text));
    }
    // These are the lines past kKept, counted but never stored.
    const qsizetype unlisted = rejected - rejections.size();
    if (unlisted > 0) {
        out.append(QString());
        out.append((unlisted == 1 ? QStringLiteral("Un'altra riga scartata non è elencata")
                                  : QStringLiteral("Altre %1 righe scartate non sono elencate").arg(unlisted)) +
                   QStringLiteral(": l'importazione ne tiene al più %1.").arg(kKept));
    }
    // The listing ends with a line end of its own.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace imports
