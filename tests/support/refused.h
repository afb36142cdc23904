#pragma once
// What a window says of more refused rows than its message can show: the first ones, how many more, and
// the data folder's list, which holds every one of them once, in the order of the file.
#include "support/testenv.h"

#include <QString>
#include <QStringList>

// `righe`: the refused rows' lines as the message and the list write them, in the order of the file
// (more than a message shows). `oltre`: rows refused beyond them that the import did not keep.
// A window's file of good records and refused ones, and how its message begins, for the windows that
// either take the good records or, with none, take nothing.
struct RefusedRecords {
    const char* caso;
    int buoni;
    int rotti;
    QString inizio;
};

void expectEveryRefusedRowListed(const TestRoot& t, const QString& messaggio, const QStringList& righe, int oltre = 0);
// The message's part alone: the first rows, how many more, and the note that names the list.
void expectRefusedRowsShown(const QString& messaggio, const QStringList& righe, int oltre = 0);
