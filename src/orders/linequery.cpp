#include "orders/linequery.h"

namespace orders {

QString lineColumns() {
    return QStringLiteral(
        "SELECT [Articoli],[Quantita]as Colli,[eanrig] as CodiceEan ,[Descrizione],[UnitaM]as UM,[Imballo]as Imb,"
        "[Prezzo]as Prezzo_C,[Iva],[totrig] as Totale,[Colli]as Pezzi,[bannoc] as anno, [bnumer] as numero,[bns],"
        "[desgru],[note],[iva] FROM movimenti ");
}

LineQuery lineQuery(const OrderKey& key, LineView view, int from, const QString& text) {
    LineQuery q;
    q.filtro = QStringLiteral(" WHERE bnumer = ? and  bannoc = ?");
    q.params = {key.numero, key.anno};
    q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[bns]");
    switch (view) {
    case LineView::Page:
        q.filtro += QStringLiteral(" and bns >= ?");
        q.params << from;
        break;
    case LineView::Whole:
        break;
    case LineView::Ean:
        q.filtro += QStringLiteral(" and eanrig >= ? ");
        q.params << text;
        q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[eanrig]");
        break;
    case LineView::Description:
        q.filtro += QStringLiteral(" and descrizione >= ?");
        q.params << text;
        q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[descrizione]");
        break;
    }
    return q;
}

}  // namespace orders
