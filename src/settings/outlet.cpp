/*
 * Holds the terminal type table and picks the row a stored clienti.cc selects by prefix. The mail
 * password is read and written through the settings store. Two small helpers judge database values
 * and replace NULs in fixed-width text.
 */
#include "settings/outlet.h"

#include "platform/convert.h"
#include "platform/settings.h"

namespace outlet {

const std::vector<TerminalOption>& terminalOptions() {
    static const std::vector<TerminalOption> table = {
        {"eco486", "Meteor Eco-486", "ECO486", 6},
        {"pdt3100", "Symbol PDT 3100", "PDT3100", 7},
        {"dlwce", "Datalogic WCE", "DLWCE", 5},
        {"c8000", "CipherLab 8001", "C8000", 5},
        {"hyper", "Pdt3100+HyperT", "HYPER", 5},
        {"c8001", "CipherLab 8001 Pral", "C8001", 5},
        {"tervallio", "Tervallio", "TERVA", 5},
        {"dl764", "Datalogic 764", "DL764", 5},
        {"velira", "Velira", "VELIRA", 6},
        {"pdt630", "General Code PDT630", "PDT630", 6},
        {"falcon", "PSC Falcon PT40", "FALCON", 6},
        {"dolphin", "Dolphin", "DOLPHIN", 7},
        {"honey", "Honeywell", "HONEY", 5},
        {"honey3", "Honeywell-Lunet", "HONEY3", 6},
        {"honey2", "Honeywell Mirvasco", "BHONEY", 6},
        {"allegro", "Allegro-Quem", "ALLEGRO", 7},
        {"XXXXX", "Vadu.Ostrella (CE)", "XXXXX", 5},
        {"pdt6100", "Symbol PDT6100", "PDT6100", 7},
    };
    return table;
}

// The loop never stops early, so the last matching row wins: cc "HONEY3" matches "honey" at index
// 12 on 5 characters and "honey3" at index 13 on 6, giving 13. When cc is shorter than compared,
// left() returns all of it, and it matches only if equal to the code.
int terminalFor(const QString& cc) {
    int found = -1;
    const auto& table = terminalOptions();
    for (int i = 0; i < int(table.size()); ++i) {
        if (cc.left(table[i].compared) == QLatin1String(table[i].code))
            found = i;
    }
    return found;
}

// Both a Null value and one whose text through conv::str is empty count as unfilled.
bool filled(const QVariant& v) { return !v.isNull() && !conv::str(v).isEmpty(); }

// Each NUL becomes one blank, so the text keeps its fixed width.
QString blanksForNuls(const QString& s) {
    QString out = s;
    out.replace(QChar(0), QLatin1Char(' '));
    return out;
}

QString mailPassword() { return settings::value(QStringLiteral("posta/password")).toString(); }

bool setMailPassword(const QString& password) {
    return settings::setValue(QStringLiteral("posta/password"), password);
}

}  // namespace outlet
