/*
 * Holds the one Modulo1 of the process, a function-local static that g() hands out and reset()
 * overwrites with a freshly built value, and the two shared procedures: normalizzo_data reads
 * data_digitata and, on a valid date, fills data_normale and empties data_digitata, otherwise
 * shows a message; chiudo_processi ends processes by executable name.
 */
#include "app/modulo1.h"

#include "platform/dialogs.h"
#include "platform/processes.h"

Modulo1& Modulo1::g() {
    static Modulo1 instance;
    return instance;
}

void Modulo1::reset() { g() = Modulo1{}; }

void normalizzo_data() {
    Modulo1& m = M();
    const QString typed = m.data_digitata;

    // Already written with two separators (01/02/2016, 1/2/2016): taken as it stands.
    const int first = typed.indexOf(QLatin1Char('/'));
    const int second = typed.indexOf(QLatin1Char('/'), 3);
    if (first >= 0 && second >= 0 && first != second) {
        m.data_normale = typed;
        return;
    }

    // Digits only: ddmmyyyy, ddmmyy or ddmm.
    QString rebuilt = typed.mid(0, 2) + QLatin1Char('/') + typed.mid(2, 2) + QLatin1Char('/') + typed.mid(4, 4);
    // Written back and read again through the fixed-width field before the year test: 0102 becomes
    // 01/02/ with a blank seventh place, which then gets the current year.
    m.data_digitata = rebuilt;
    rebuilt = m.data_digitata;
    if (rebuilt.size() >= 7 && rebuilt.at(6) == QLatin1Char(' ')) {
        m.data_digitata = rebuilt.left(6) + QString::number(QDate::currentDate().year());
        rebuilt = m.data_digitata;
    }

    if (typed.trimmed().isEmpty()) {
        dialogs::msgBox(QStringLiteral("Inserire la data !!!"), dialogs::Buttons::Ok, dialogs::Icon::Information);
        return;
    }

    if (conv::parseDate(rebuilt.trimmed()).isValid()) {
        m.data_normale = rebuilt;
        m.data_digitata = QString();
        return;
    }
    dialogs::msgBox(QStringLiteral("La data inserita non è corretta !!!"), dialogs::Buttons::Ok,
                    dialogs::Icon::Information);
}

void chiudo_processi(const QString& nome) {
    if (nome.isEmpty())
        return;
    // Never this program itself: a caller that would end it quits in order instead.
    processes::endByName(nome);
}
