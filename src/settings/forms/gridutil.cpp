#include "settings/forms/gridutil.h"

#include <QSqlError>
#include <QSqlQuery>

namespace settingsui {

// Prepares the statement, binds each parameter in turn to the ? marks, and runs it. On either
// failure, the error text goes to error when one is given, and the model is emptied so no earlier
// rows stay visible.
bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    // The model moves through the result by row, so the query must not be forward-only.
    q.setForwardOnly(false);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        model->clear();
        return false;
    }
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        model->clear();
        return false;
    }
    model->setQuery(std::move(q));
    // Fetches every row now, so rowCount covers the whole result and not just the first batch.
    while (model->canFetchMore())
        model->fetchMore();
    return !model->lastError().isValid();
}

void paintYellow(QWidget* w) {
    if (w)
        w->setStyleSheet(QStringLiteral("background-color: yellow;"));
}

void paintPlain(QWidget* w) {
    if (w)
        w->setStyleSheet(QString());
}

}  // namespace settingsui
