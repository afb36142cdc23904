/*
 * Returns bat_tcom unless the model is METEOR; then exe_rsfter for variant EACQ, and bat_aggo
 * otherwise.
 */
#include "inventory/ricezione.h"

#include "app/modulo1.h"

namespace inventario {

QString comandoRicezione(const QString& riferiModello, const QString& riferiVariante) {
    const auto& m = M();
    if (riferiModello != QLatin1String("METEOR"))
        return m.bat_tcom;
    return riferiVariante == QLatin1String("EACQ") ? m.exe_rsfter : m.bat_aggo;
}

}  // namespace inventario
