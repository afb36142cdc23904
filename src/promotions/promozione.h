#pragma once
// The lines of one promotion as the promotion window shows and changes them: the grid's query and its
// searches (every typed text a bound value), the quantity to order kept in `Sel`, the unit cycle, and how
// the grid writes its figures.
#include "orders/orderdocument.h"
#include "orders/picker.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <optional>

namespace promozioni {

// A promotion: its year and number (`bannoc`/`bnumer` of its lines, `Anno`/`Numero` of its header).
struct Chiave {
    int32_t anno = 0;
    int32_t numero = 0;
    bool operator==(const Chiave&) const = default;
};

// The grid's twenty columns, in query order (the grid shows them from its column 1).
enum Colonna {
    Qta, Cod_Int, Ean, Descrizione, UM, Imballo, Costo, Iva, PrzPro, Marg, Stato, PrzVen, MargVen, CodFor, T_Off,
    Codrep, Codfor, Desgru, Bns, CosVen,
};
inline constexpr int kColonne = 20;

// The select list of every query of the window.
QString campiRighe();

struct Interrogazione {
    QString filtro;       // " WHERE ..." with '?' for the bound values
    QVariantList valori;
    QString ordina;
    QString sql() const { return campiRighe() + filtro + ordina; }
};

// The promotion's lines as the window opens: by description, equal descriptions by remark descending.
Interrogazione apertura(const Chiave& k);

enum class Ricerca {
    Posizione,    // each change of the description box: descriptions from the text on
    Descrizione,  // Enter in it: descriptions holding the text
    Codice,       // Enter in the code box: that article code
    Ean,          // Enter in the EAN box: EAN codes holding the text
};
// A search over the promotion's lines; an empty text (but for Posizione) gives every line in that order.
Interrogazione ricerca(const Chiave& k, Ricerca r, const QString& testo);
// The lines "Crea Ordine " needs: a quantity above 0 and an EAN code.
Interrogazione selezionate(const Chiave& k);
// How many lines a query finds (the count box); -1 when it cannot be read.
int conta(QSqlDatabase db, const Interrogazione& q);

using orders::kQuantitaMassima;
using orders::picker::kQuantitaNonValida;

// Stores the line's quantity (Null: none); false with the reason on failure. *trovata tells whether the
// line exists.
bool scriviQuantita(QSqlDatabase db, const Chiave& k, int bns, const QVariant& quantita, bool* trovata = nullptr,
                    QString* errore = nullptr);
// The line's quantity as stored (Null for none); nullopt when the line is not there or cannot be read
// (the reason in errore).
std::optional<QVariant> quantitaSalvata(QSqlDatabase db, const Chiave& k, int bns, QString* errore = nullptr);

// The unit after a double click: CT, PZ, BS, FR, PD and back to CT; any other text stays as it is.
QString unitaSuccessiva(const QString& unita);
// Stores the line's unit (two blanks store nothing); false with the reason on failure.
bool scriviUnita(QSqlDatabase db, const Chiave& k, int bns, const QString& unita, QString* errore = nullptr);

// How the grid writes a value of a column: the amounts, the margins and the remark with two decimals
// ("##0.00"; a remark that is no number shows as it is), every other column as stored.
QString testoCella(int colonna, const QVariant& v);
// The markup's cell is red when it is negative, yellow otherwise.
bool margineNegativo(const QVariant& v);

// "Promozione  Nr. 31 Sell_out dal  05/12/2026  Al 20/12/2026": the window's header line.
QString intestazione(int32_t numero, const QDate& dal, const QDate& al);
// A date as the windows write it; empty for an invalid date.
QString testoData(const QDate& d);

}  // namespace promozioni
