#pragma once
// Tables of the other store-management program's Access database (.mdb), read only.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace mdb {

// A table's rows as read. Values: qlonglong (integers, yes/no as 0/1), double (single, double, currency,
// decimal), QDateTime, QString (text, memo), QByteArray (binary, OLE); a Null field is a null QVariant.
// A text as the engine compares it: without regard to case or trailing blanks.
QString textKey(const QString& text);

class Table {
public:
    QString name;
    QStringList columns;
    std::vector<QVariantList> rows;

    int rowCount() const { return int(rows.size()); }
    // Column names are matched without regard to case, as the database engine does; -1 when missing.
    int columnIndex(const QString& column) const;
    // Invalid QVariant when the row or the column does not exist.
    QVariant value(int row, const QString& column) const;
    QVariantMap row(int row) const;
    // Indexes of the rows whose column holds the value: numbers compare by value, text without regard
    // to case or trailing blanks, as the engine's text comparisons do; a null value finds Null fields.
    QList<int> find(const QString& column, const QVariant& value) const;
};

// Where a table's rows come from: the database file (Database), or tables a caller builds, so that the
// readers of the other program's tables can be fed without a file of that format (none can be written
// here).
class Source {
public:
    virtual ~Source() = default;
    // Every row of a table (name matched without regard to case); nullopt with the error text when the
    // table is missing or cannot be read.
    virtual std::optional<Table> read(const QString& table, QString* error = nullptr) const = 0;
};

class Database : public Source {
public:
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file read only (it is never written). nullptr with an Italian error text when the file
    // is missing or is not an Access database.
    static std::unique_ptr<Database> open(const QString& realPath, QString* error = nullptr);

    // The user tables (no system tables), in the catalog's order.
    QStringList tables() const;
    std::optional<Table> read(const QString& table, QString* error = nullptr) const override;
    // Only the rows whose column holds the value (compared as Table::find does). The table is read on
    // the first find and kept, with an index per column searched, so later finds read nothing.
    std::optional<Table> find(const QString& table, const QString& column, const QVariant& value,
                              QString* error = nullptr) const;

private:
    Database() = default;
    const Table* cached(const QString& table, QString* error) const;
    struct Handle;
    std::unique_ptr<Handle> h_;
    QString path_;
};

}  // namespace mdb
