#pragma once
// Small helpers shared by the settings windows: bound grid queries and the highlight of the box in use.
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariantList>
#include <QWidget>

namespace settingsui {

// Runs the SELECT with bound values into the model (every row fetched). False with error on failure.
bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params,
                   QString* error = nullptr);

// Old screen measures in twips, as pixels.
inline int twips(int t) { return t / 15; }

// The box in use is yellow; the others get the window colour back.
void paintYellow(QWidget* w);
void paintPlain(QWidget* w);

}  // namespace settingsui
