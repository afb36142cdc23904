#pragma once
// The supplier import profile: for each of twelve article fields, whether a supplier's price-list
// workbook is read for it and from which column, and how many implied decimals its price column carries.
// There is one profile; it lives in the outlet's settings row (clienti, codcliente = 1): posiz1..posiz12
// (empty: the field is off, else the 0-based column index "0" for A to "25" for Z) and dec.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace fogli {

inline constexpr int kCampi = 12;
inline constexpr int kColonne = 26;  // the letters "A" to "Z" the form offers

// The twelve fields in their fixed order (1-based in the form, 0-based here). Fields 9 to 12 are only
// kept in the profile; the import reads the first eight.
enum Campo { Ean, Descrizione, Unita, Iva, Imballo, Prezzo, Codice, Gruppo, Sottogruppo, Fornitore, Consigliato, Riservato };
inline constexpr int kCampiLetti = 8;

// The caption of each field's label on the form ("Codice Ean", ...; the twelfth is a row of dashes).
QString etichettaCampo(int campo);

// The column letters the form offers, "A" to "Z".
QStringList lettereColonne();
// The 0-based position of a letter among "A" to "Z" (exact, letter case counts); -1 when it is none.
int posizioneLettera(const QString& lettera);

// The whole number of the numeric value of a text (leading number, "." as decimal point, halves to even).
int interoDi(const QString& testo);

struct Profilo {
    QString dsccliente;                 // the outlet's name, shown as the supplier name
    QVariant dec;                       // as stored: Null when the row holds none
    std::array<QString, kCampi> posiz;  // as stored
};

// The profile of the outlet's row; nullopt when there is no row (errore set when it could not be read).
std::optional<Profilo> leggoProfilo(QSqlDatabase db, QString* errore = nullptr);

// The column a stored field names: nullopt when it is off (blank); else the whole number of its numeric
// value (a text that is no number gives column 0).
std::optional<int> colonnaDi(const QString& posiz);

// Stores the twelve fields (each as given: "" off, else "0".."25") and dec in the outlet's row. A row that
// is missing is added holding codcliente 1 and the profile only; nothing else of an existing row changes.
bool salvoProfilo(QSqlDatabase db, const std::array<QString, kCampi>& posiz, double dec, QString* errore = nullptr);

// Empties the profile (every field off, no decimals); the rest of the outlet's row stays.
bool cancelloProfilo(QSqlDatabase db, QString* errore = nullptr);

}  // namespace fogli
