#pragma once
// The inventory download: the outside program that brings a count from the outlet's terminal onto the
// disk, chosen by the outlet's terminal reference.
#include <QString>

namespace inventario {

// bat_tcom, or for a METEOR reference exe_rsfter (variant "EACQ") or bat_aggo. Both parts compare exactly,
// case included, over their whole fixed width.
QString comandoRicezione(const QString& riferiModello, const QString& riferiVariante);

}  // namespace inventario
