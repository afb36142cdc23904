#include "platform/forms/grid.h"

#include "platform/database.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QSqlQueryModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

const QString kDb = QStringLiteral("c:\\sorvel\\griglia.db");

QSqlDatabase prepare(TestRoot& root, int rows) {
    QDir().mkpath(root.real(QStringLiteral("c:\\sorvel")));
    QSqlDatabase db = database::open(kDb, nullptr, false);
    EXPECT_TRUE(database::exec(db, "CREATE TABLE articolo (codart INTEGER, desart TEXT COLLATE NOCASE, data1 TEXT, "
                                   "stato TEXT, Colli REAL)"));
    database::Statement ins(db, "INSERT INTO articolo VALUES (?, ?, ?, ?, ?)");
    database::Transaction tx(db);
    for (int i = 1; i <= rows; ++i)
        EXPECT_TRUE(ins.exec({i, QStringLiteral("ARTICOLO %1").arg(i, 6, 10, QLatin1Char('0')),
                              i % 2 ? QVariant(QDate(2026, 12, 12)) : QVariant(), i % 3 ? QString("PROM") : QString(), QVariant()}));
    EXPECT_TRUE(tx.commit());
    return db;
}

}  // namespace

TEST(Grid, LargeTableShowsEveryRowReadingOnlyWhatIsShown) {
    TestRoot root;
    QSqlDatabase db = prepare(root, 100000);
    grid::QueryModel model;
    ASSERT_TRUE(model.setQuery(db, "SELECT codart AS Codice, desart AS Descrizione, Colli FROM articolo",
                               grid::Filter(" WHERE codart > ?", {10}), " ORDER BY desart DESC"))
        << model.lastError().toStdString();
    EXPECT_EQ(model.rowCount(), 99990);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Descrizione");
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 100000);
    EXPECT_EQ(model.data(model.index(99989, 1)).toString(), "ARTICOLO 000011");
    EXPECT_EQ(model.value(50000, "codice").toInt(), 50000);

    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    view.scrollToBottom();
    EXPECT_EQ(view.model()->data(view.model()->index(99989, 0)).toInt(), 11);

    // The grid holds which rows it shows, not their values: a row changed since is shown as it is now.
    ASSERT_TRUE(database::exec(db, "UPDATE articolo SET desart = 'CAMBIATO' WHERE codart IN (?, ?)", {50000, 12}));
    EXPECT_EQ(model.value(50000, "Descrizione").toString(), "CAMBIATO");
    EXPECT_EQ(model.data(model.index(99988, 1)).toString(), "CAMBIATO");

    // Qt's own query model over the same rows fetches a first batch and the rest as the view scrolls.
    QSqlQueryModel qt;
    QString err;
    ASSERT_TRUE(grid::setBoundQuery(&qt, db, "SELECT codart, desart FROM articolo", grid::Filter(" WHERE codart > ?", {10}),
                                    " ORDER BY codart", &err))
        << err.toStdString();
    EXPECT_LT(qt.rowCount(), 1000);
    EXPECT_TRUE(qt.canFetchMore());
    QTableView qtView;
    qtView.setModel(&qt);
    qtView.resize(600, 400);
    qtView.show();
    EXPECT_LT(qt.rowCount(), 1000);
    while (qt.canFetchMore())
        qt.fetchMore();
    EXPECT_EQ(qt.rowCount(), 99990);

    // A quantity typed into the grid is stored in the row it shows.
    model.setEditable(true);
    ASSERT_TRUE(model.setData(model.index(1, 2), 4));
    QSqlQuery q = database::select(db, "SELECT Colli FROM articolo WHERE codart = 99999");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDouble(), 4.0);
    EXPECT_EQ(model.data(model.index(1, 2)).toDouble(), 4.0);

    EXPECT_FALSE(model.setQuery(db, "SELECT * FROM manca"));
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
}

// A date, a Null and an empty text typed into a filter find the rows they find everywhere else.
TEST(Grid, FiltersCarryTheirValuesBoundOneWay) {
    TestRoot root;
    QSqlDatabase db = prepare(root, 30);
    const grid::Filter byDate(" WHERE data1 = ?", {QDate(2026, 12, 12)});
    const grid::Filter noDate(" WHERE data1 IS ?", {QVariant()});
    const grid::Filter emptyState(" AND stato = ?", {QString()});
    struct Case {
        grid::Filter filter;
        int rows;
    };
    for (const Case& c : {Case{byDate, 15}, Case{noDate, 15}, Case{byDate + emptyState, 5}, Case{noDate + emptyState, 5}}) {
        grid::QueryModel lazy;
        ASSERT_TRUE(lazy.setQuery(db, "SELECT * FROM articolo", c.filter, " ORDER BY codart")) << lazy.lastError().toStdString();
        EXPECT_EQ(lazy.rowCount(), c.rows) << c.filter.text.toStdString();
        QSqlQueryModel qt;
        QString err;
        ASSERT_TRUE(grid::setBoundQuery(&qt, db, "SELECT * FROM articolo", c.filter, " ORDER BY codart", &err))
            << err.toStdString();
        EXPECT_EQ(qt.rowCount(), c.rows) << c.filter.text.toStdString();
        Recordset rs = Recordset::query(db, "SELECT * FROM articolo" + c.filter.text, c.filter.values);
        EXPECT_EQ(rs.recordCount(), c.rows) << c.filter.text.toStdString();
    }
    QSqlQueryModel qt;
    QString err;
    EXPECT_FALSE(grid::setBoundQuery(&qt, db, "SELECT * FROM articolo WHERE codart = ?", {}, &err));
    EXPECT_FALSE(err.isEmpty());

    // Typed into a grid, the same values are stored the same way.
    grid::QueryModel edit;
    edit.setEditable(true);
    ASSERT_TRUE(edit.setQuery(db, "SELECT codart, data1, stato FROM articolo", grid::Filter(" WHERE codart IN (?, ?)", {2, 3}),
                              " ORDER BY codart"));
    ASSERT_TRUE(edit.setData(edit.index(0, 1), QDate(2026, 12, 12)));  // row 2 had no date
    ASSERT_TRUE(edit.setData(edit.index(0, 2), QString()));            // an empty state, not Null
    ASSERT_TRUE(edit.setData(edit.index(1, 1), QVariant()));           // row 3 loses its date
    QSqlQuery q = database::select(db, "SELECT data1, typeof(stato), stato FROM articolo WHERE codart = 2");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "2026-12-12");
    EXPECT_EQ(q.value(1).toString(), "text");
    EXPECT_EQ(q.value(2).toString(), "");
    q = database::select(db, "SELECT typeof(data1) FROM articolo WHERE codart = 3");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "null");
}

// Both grid models hand the view the text the user reads, column by column, so the view never writes a
// number its own way (six significant digits: 1,74864E+06); the stored value stays one role away.
TEST(Grid, ColumnsShowTheirFiguresWhateverTheModel) {
    TestRoot root;
    QSqlDatabase db = prepare(root, 3);
    ASSERT_TRUE(database::exec(db, "UPDATE articolo SET Colli = 1748640 WHERE codart = 1"));
    ASSERT_TRUE(database::exec(db, "UPDATE articolo SET Colli = 35033.68 WHERE codart = 2"));
    ASSERT_TRUE(database::exec(db, "UPDATE articolo SET Colli = 8.504 WHERE codart = 3"));
    const QString sql = QStringLiteral("SELECT codart AS Codice, Colli AS Totale, Colli AS Prezzo, Colli, data1 FROM articolo "
                                       "ORDER BY codart");
    const grid::Figures figures{{"totale", conv::Figure::Money},
                                {"PREZZO", conv::Figure::Price},
                                {"Colli", conv::Figure::Quantity},
                                {"data1", conv::Figure::Date}};
    grid::QueryModel lazy;
    lazy.setFigures(figures);
    ASSERT_TRUE(lazy.setQuery(db, sql));
    grid::SqlModel qt(figures);
    ASSERT_TRUE(grid::setBoundQuery(&qt, db, sql, {}));
    const QStringList expected[] = {
        {"1", "1.748.640,00", "1.748.640,000", "1.748.640", "12/12/2026"},
        {"2", "35.033,68", "35.033,680", "35.033,68", ""},
        {"3", "8,50", "8,504", "8,504", "12/12/2026"},
    };
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(&lazy), static_cast<QAbstractItemModel*>(&qt)}) {
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (int c = 0; c < 5; ++c)
                row << m->data(m->index(r, c)).toString();
            EXPECT_EQ(row, expected[r]) << m->metaObject()->className();
        }
        EXPECT_EQ(m->data(m->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_FALSE(m->data(m->index(0, 0), Qt::TextAlignmentRole).isValid());
    }
    EXPECT_DOUBLE_EQ(lazy.data(lazy.index(1, 1), Qt::EditRole).toDouble(), 35033.68);
    EXPECT_DOUBLE_EQ(qt.raw(qt.index(1, 1)).toDouble(), 35033.68);
}

// The block model knows its rows' count from the start and reads only the blocks the view shows, holding a
// few of them: its last row is there at once, a row changed or removed shows at once, and a block that
// cannot be read shows empty and is told.
TEST(Grid, BlockModelReachesEveryRowHoldingOnlyTheBlocksShown) {
    std::vector<int> source(100000);
    for (int i = 0; i < int(source.size()); ++i)
        source[size_t(i)] = i + 1;
    QList<int> asked;  // the first row of each run read
    QString failure;
    grid::BlockModel model;
    model.setColumns({"Numero", "Totale"}, {conv::Figure::Plain, conv::Figure::Money});
    model.setRows(int(source.size()), [&](int first, int count, QList<QVariantList>* rows, QString* error) {
        asked << first;
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        for (int r = first; r < first + count; ++r)
            rows->append({source[size_t(r)], source[size_t(r)] * 2.5});
        return true;
    });
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_TRUE(asked.isEmpty());

    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QApplication::processEvents();
    view.scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model.data(model.index(99999, 1)).toString(), "250.000,00");
    EXPECT_DOUBLE_EQ(model.data(model.index(99999, 1), Qt::UserRole).toDouble(), 250000);
    EXPECT_LT(asked.size(), 10);
    for (int row = 0; row < 100000; row += 997)
        EXPECT_EQ(model.data(model.index(row, 0)).toString(), QString::number(row + 1));
    EXPECT_LE(model.heldRows(), grid::BlockModel::kBlockRows * grid::BlockModel::kBlocksHeld);

    // A cell set by hand shows until its row is read again, which shows the source as it is now.
    model.setText(99999, 0, "tipo");
    EXPECT_EQ(model.data(model.index(99999, 0)).toString(), "tipo");
    source[99999] = 7;
    model.reload(99999);
    EXPECT_EQ(model.data(model.index(99999, 0)).toString(), "7");
    EXPECT_EQ(model.data(model.index(99999, 1)).toString(), "17,50");

    // A row removed from the source and the model: the rows after it move up, whichever block they are in.
    model.data(model.index(40, 0));
    source.erase(source.begin() + 40);
    ASSERT_TRUE(model.removeRow(40));
    EXPECT_EQ(model.rowCount(), 99999);
    for (const auto& [row, shown] : std::vector<std::pair<int, const char*>>{{39, "40"}, {40, "42"}, {63, "65"}, {64, "66"}})
        EXPECT_EQ(model.data(model.index(row, 0)).toString(), shown) << row;

    // A block that cannot be read shows empty; the reason is told once, after the view has painted.
    view.hide();
    QStringList told;
    QObject::connect(&model, &grid::BlockModel::readFailed, [&](const QString& e) { told << e; });
    failure = "disco guasto";
    model.reload();
    EXPECT_EQ(model.data(model.index(5, 0)).toString(), "");
    EXPECT_EQ(model.data(model.index(6, 0)).toString(), "");
    EXPECT_TRUE(told.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(told, QStringList{"disco guasto"});
    failure.clear();
    model.reload();
    EXPECT_EQ(model.data(model.index(5, 0)).toString(), "6");
}
