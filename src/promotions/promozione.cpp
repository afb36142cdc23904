/*
 * Builds the promotion window's grid queries over the `locmo` lines and does that window's small
 * reads and writes. Each query is an `Interrogazione`: a filter with '?' placeholders, the values
 * bound to them in the same order, and an order clause. `apertura`, `ricerca` and `selezionate`
 * all start from the same promotion filter, and `conta` counts with a query's filter. Quantity and
 * unit writes address one line by year, number and `bns`.
 */
#include "promotions/promozione.h"

#include "orders/picker.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace promozioni {

namespace {

// The promotion's lines; every search narrows it.
QString filtroBase() { return QStringLiteral(" WHERE bnumer= ? and bannoc = ? "); }
// The order must follow the placeholders of `filtroBase`: `bnumer` (numero) first, then `bannoc`
// (anno).
QVariantList valoriBase(const Chiave& k) { return {k.numero, k.anno}; }

}  // namespace

QString campiRighe() {
    // The aliases and their order must follow the `Colonna` enum; `taglia` is read twice, as Stato
    // and as T_Off.
    return QStringLiteral("SELECT [Sel] as Qta,[articoli] as Cod_Int,") +
           QStringLiteral("[eanrig] as Ean,[Descrizione] ,[Unitam] as UM,[Imballo],[costof] as Costo,[Iva] ,") +
           QStringLiteral("[PrzPro],[Marg],[taglia] as Stato,[PrzPub] as PrzVen,[ric] as MargVen,[codafo] as CodFor,[taglia] as T_Off,") +
           QStringLiteral("[codrep],[codfor] ,[desgru],[bns],[cosmp] as CosVen FROM LOCMO");
}

Interrogazione apertura(const Chiave& k) {
    return {filtroBase(), valoriBase(k), QStringLiteral("ORDER BY bnumer,descrizione,taglia DESC ")};
}

Interrogazione ricerca(const Chiave& k, Ricerca r, const QString& testo) {
    // Each case appends one placeholder after the two base ones and pushes its value right after,
    // so values and '?' stay in step.
    Interrogazione q{filtroBase(), valoriBase(k), {}};
    switch (r) {
    // Unlike the other cases, Posizione adds its condition even when the text is empty.
    case Ricerca::Posizione:
        q.filtro += QStringLiteral(" and descrizione >= ?");
        q.valori << testo;
        q.ordina = QStringLiteral(" ORDER BY [descrizione]");
        break;
    case Ricerca::Descrizione:
        if (!testo.isEmpty()) {
            q.filtro += QStringLiteral(" and descrizione") + orders::picker::kLike;
            q.valori << orders::picker::containing(testo);
        }
        q.ordina = QStringLiteral(" ORDER BY [descrizione]");
        break;
    case Ricerca::Codice:
        if (!testo.isEmpty()) {
            q.filtro += QStringLiteral(" and articoli = ?");
            // A code must match exactly once trimmed, while description and EAN texts go through
            // `containing` for a LIKE match.
            q.valori << testo.trimmed();
        }
        q.ordina = QStringLiteral(" ORDER BY [articoli]");
        break;
    case Ricerca::Ean:
        if (!testo.isEmpty()) {
            q.filtro += QStringLiteral(" and eanrig") + orders::picker::kLike;
            q.valori << orders::picker::containing(testo);
        }
        q.ordina = QStringLiteral(" ORDER BY [eanrig]");
        break;
    }
    return q;
}

Interrogazione selezionate(const Chiave& k) {
    return {filtroBase() + QStringLiteral(" and Sel > 0 and eanrig <> '0000000000000'"), valoriBase(k),
            QStringLiteral(" ORDER BY [descrizione]")};
}

int conta(QSqlDatabase db, const Interrogazione& q) {
    // Only the filter and its values are reused; the query's order clause is dropped, since a
    // count needs none.
    QSqlQuery c = database::select(db, QStringLiteral("SELECT COUNT(*) FROM locmo") + q.filtro, q.valori);
    return c.next() ? c.value(0).toInt() : -1;
}

bool scriviQuantita(QSqlDatabase db, const Chiave& k, int bns, const QVariant& quantita, bool* trovata, QString* errore) {
    // The numbered placeholders take the bound values in order: quantity, year, number, `bns`.
    database::Statement s(db, QStringLiteral("UPDATE locmo SET Sel = ?1 WHERE bannoc = ?2 AND bnumer = ?3 AND bns = ?4"));
    if (!s.bindValues(quantita, k.anno, k.numero, bns) || !s.exec()) {
        if (errore)
            *errore = s.lastError();
        return false;
    }
    if (trovata)
        *trovata = s.numRowsAffected() > 0;
    return true;
}

std::optional<QVariant> quantitaSalvata(QSqlDatabase db, const Chiave& k, int bns, QString* errore) {
    database::Statement s(db, QStringLiteral("SELECT Sel FROM locmo WHERE bannoc = ?1 AND bnumer = ?2 AND bns = ?3 LIMIT 1"));
    if (!s.bindValues(k.anno, k.numero, bns) || !s.exec()) {
        if (errore)
            *errore = s.lastError();
        return std::nullopt;
    }
    // Only the first row is read; with no row, errore gets whatever `lastError` holds and the
    // result is nullopt.
    if (s.next())
        return s.value(0);
    if (errore)
        *errore = s.lastError();
    return std::nullopt;
}

QString unitaSuccessiva(const QString& unita) {
    static const QStringList giro{QStringLiteral("CT"), QStringLiteral("PZ"), QStringLiteral("BS"), QStringLiteral("FR"),
                                  QStringLiteral("PD")};
    const qsizetype i = giro.indexOf(unita);
    // Worked example: "FR" is at 3, giving "PD"; "PD" is at 4, and (4+1)%5 = 0 gives "CT"; "KG" is
    // not found (-1) and is returned unchanged.
    return i < 0 ? unita : giro.at((i + 1) % giro.size());
}

bool scriviUnita(QSqlDatabase db, const Chiave& k, int bns, const QString& unita, QString* errore) {
    // Two blanks count as success without touching the database.
    if (unita == QStringLiteral("  "))
        return true;
    return database::exec(db, QStringLiteral("UPDATE locmo SET unitam = ? WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                          {unita, k.anno, k.numero, bns}, errore);
}

QString testoCella(int colonna, const QVariant& v) {
    if (v.isNull())
        return {};
    switch (colonna) {
    case Costo:
    case PrzPro:
    case Marg:
    case PrzVen:
    case MargVen:
    case Stato: {
        bool numero = false;
        // Worked example: " 12.5 " trims and parses to 12.5, shown through "##0.00"; a text that
        // does not parse is returned as stored.
        const double d = v.toString().trimmed().toDouble(&numero);
        return numero ? conv::format(d, QStringLiteral("##0.00")) : v.toString();
    }
    default:
        return conv::str(v);
    }
}

bool margineNegativo(const QVariant& v) { return conv::val(v.toString()) < 0; }

QString testoData(const QDate& d) {
    // 30/12/1899 is written as empty text, like an invalid date.
    return d.isValid() && d != QDate(1899, 12, 30) ? conv::formatDate(d) : QString();
}

QString intestazione(int32_t numero, const QDate& dal, const QDate& al) {
    return QStringLiteral("Promozione  Nr. ") + QString::number(numero) + QStringLiteral(" Sell_out dal  ") + testoData(dal) +
           QStringLiteral("  Al ") + testoData(al);
}

}  // namespace promozioni
