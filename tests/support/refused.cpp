/*
 * Checks what an import says about the rows it refused. expectRefusedRowsShown builds the expected
 * tail of the message and requires the message to contain it as one piece: the first kShown rows,
 * a line counting the rest, and a note whose wording depends on whether oltre is zero.
 * expectEveryRefusedRowListed also reads the data folder's list and compares the rows it lists
 * with righe, in order.
 */
#include "support/refused.h"

#include "import/report.h"

void expectRefusedRowsShown(const QString& messaggio, const QStringList& righe, int oltre) {
    const int mostrate = imports::ImportReport::kShown;
    // The message only truncates with more rows than it shows; ASSERT here ends only this
    // function.
    ASSERT_GT(righe.size(), mostrate + 1);
    // The total counts the listed rows plus the ones beyond them. For example, 12 rows with oltre
    // 3 give 15, and the note says the first 12 of 15 are listed and the other 3 are not.
    const qsizetype tutte = righe.size() + oltre;
    const QString nota = oltre == 0 ? QStringLiteral("Tutte le %1 righe scartate sono elencate nel file\nc:\\sorvel\\scartate.txt").arg(tutte)
                                    : QStringLiteral("Le prime %1 delle %2 righe scartate sono elencate nel file\n"
                                                     "c:\\sorvel\\scartate.txt\nLe altre %3 non sono elencate")
                                          .arg(righe.size())
                                          .arg(tutte)
                                          .arg(oltre);
    EXPECT_TRUE(messaggio.contains(righe.mid(0, mostrate).join(QLatin1Char('\n')) +
                                   QStringLiteral("\n... e altre %1 righe scartate\n").arg(tutte - mostrate) + nota))
        << messaggio.toStdString();
}

void expectEveryRefusedRowListed(const TestRoot& t, const QString& messaggio, const QStringList& righe, int oltre) {
    expectRefusedRowsShown(messaggio, righe, oltre);
    // In the list each row follows a blank line; the line as read, when there is one, comes under it.
    const QStringList scritte = QString::fromUtf8(t.readFile(QStringLiteral("c:\\sorvel\\scartate.txt"))).split(QLatin1Char('\n'));
    QStringList elencate;
    // A row is a non-empty line right after an empty one. The read line under it follows a
    // non-empty line, so it isn't taken.
    for (qsizetype i = 1; i < scritte.size(); ++i)
        if (scritte.at(i - 1).isEmpty() && !scritte.at(i).isEmpty())
            elencate << scritte.at(i);
    if (oltre > 0)
        elencate.removeLast();  // the line that says how many are not listed
    EXPECT_EQ(elencate, righe);
}
