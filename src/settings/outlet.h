#pragma once
// The outlet's own record (clienti, codcliente 1) as the outlet editor reads and writes it: the terminal
// type table, the mail password kept in sorvel.ini, and small text helpers for fixed-width settings.
#include <QString>
#include <QVariant>
#include <vector>

namespace outlet {

struct TerminalOption {
    const char* control;  // option button name
    const char* caption;
    const char* code;     // stored in clienti.cc
    int compared;         // characters of cc compared with the code
};

// The terminal types in the order the load compares them; a later match overrides an earlier one.
const std::vector<TerminalOption>& terminalOptions();

// Index into terminalOptions() of the option a stored cc selects (the last match), or -1.
int terminalFor(const QString& cc);

// True when a database value counts as filled: not Null and not empty text.
bool filled(const QVariant& v);

// Fixed-width text that was never assigned holds NULs; written or shown, they are blanks.
QString blanksForNuls(const QString& s);

// The mail password lives in sorvel.ini, never in the database.
QString mailPassword();
bool setMailPassword(const QString& password);

}  // namespace outlet
