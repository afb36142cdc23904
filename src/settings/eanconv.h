#pragma once
// The rows of one supplier of the EAN conversion table (eanconv) as an editable grid model: edits are
// kept per row and written when the user leaves the row (submitRow / submit), the last line is an empty
// new-row line whose first edit starts a new row, and removing rows deletes them from the table.
// Every value goes to the database as a bound parameter; nothing typed becomes SQL text.
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <vector>

class EanConvModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EanConvModel(QObject* parent = nullptr);

    // Reads the rows whose CodFor is the supplier, in order of Ean. With allFields every column of the
    // table is shown under its own name; otherwise the five columns CodFor, Ean, fatconv (headed "NXM"),
    // Azione, EanAlternativo. Pending edits are written first. False with lastError() on failure.
    bool load(QSqlDatabase db, int supplier, bool allFields);
    QString lastError() const { return error_; }
    int supplier() const { return supplier_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Writes a changed row (insert for a new one, update otherwise). True when nothing was pending.
    bool submitRow(int row);
    // Writes every changed row.
    bool submit() override;
    void revert() override;
    bool hasPending() const;
    // The field behind a column ("fatconv" for the column headed "NXM").
    QString fieldName(int column) const;

signals:
    // A value or a write the database refused; the text is for the user.
    void refused(const QString& message);

private:
    struct Row {
        qint64 rowid = 0;  // 0: not yet stored
        QVariantList values;
        bool dirty = false;
    };
    bool isNumericColumn(int column) const;
    bool fail(const QString& message);

    QSqlDatabase db_;
    int supplier_ = 1;
    QStringList fields_;
    QStringList headers_;
    QStringList types_;  // declared column types, upper case
    std::vector<Row> rows_;  // stored rows, then rows being added; the new-row line is not in here
    QString error_;
};
