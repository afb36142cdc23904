#pragma once
// The outlet data record: record 1 of datiazi.txt, eight blank-padded text fields in 114 bytes, supplied
// with the installation and written by nothing in the program. The inventory windows and the inventory
// print read it.
#include "app/modulo1.h"

#include <QByteArray>
#include <QString>

namespace inventario {

inline constexpr int kLunghezzaDatiazi = 114;

// The record from the file's bytes (Windows-1252): its first 114 bytes, a shorter file read as filled
// with blanks.
RecDatiazi recordDatiazi(const QByteArray& byte);

// Reads record 1 of file_datiazi into rec_datiazi. An Italian message when the file is missing, cannot be
// read or is empty (rec_datiazi is then left as it was); empty when the record was read.
QString leggoDatiazi();

}  // namespace inventario
