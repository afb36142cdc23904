#pragma once
// The count priced from the other store program's articles (acqinvkre): a METEOR file in the article
// layout, each code looked up in that program's table articoli by its key (the code without its leading
// zeros, then with one zero in front), priced at cost less its cascaded discounts, the rows numbered
// after the month's last one, and the file read deleted once the rows are kept.
#include "import/articles.h"
#include "import/records.h"
#include "inventory/conteggio.h"
#include "platform/convert.h"
#include "platform/mdb.h"
#include "platform/mdbsource.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <optional>

namespace inventario {

// The other program's database, always on drive C (the one the Cipherlab 8000 import reads).
inline constexpr const char* kDatabaseCalve = mdb::kCalve;

// The first key of a code: its characters from the first that is not "0", blanks kept, blank-filled to 16.
QString chiave(const QString& codice);
// The second key: "0" and the first 15 characters of the first.
QString secondaChiave(const QString& chiave);

// Cost less the discounts in their order, each taken off what the one before left and the result kept
// to the ten-thousandth; an empty (Null) discount is passed over.
Currency costoNetto(const QVariant& costo, const QVariantList& sconti);

// What no honest row of articoli holds in the figures the count reads: a cost that is no number or past
// the currency field, a VAT rate that is no number or not 0 to 100, a discount that is no number or not
// 0 to 100 percent (an empty one is passed over). The field at fault and the Italian reason; none for a
// good row. database and key name the row in the reason.
std::optional<imports::Problem> verificaCifre(const QVariant& costo, const QVariantList& sconti, const QVariant& iva,
                                              const QString& database, const QString& chiave);

// The table articoli, read once and found by its key "IDArticolo" as the engine compares text (case
// and trailing blanks aside).
class ArticoliCalve {
public:
    // From a source of the other program's tables; nullopt with the Italian reason when the table, or one
    // of the fields the count reads, is missing. nome is the database as the messages name it.
    static std::optional<ArticoliCalve> leggi(const mdb::Source& sorgente, const QString& nome, QString* errore);

    // The article of a key: Descrizione, the net cost, iva and Unità_misura.
    std::optional<imports::Article> cerca(const QString& chiave) const;
    // What is wrong with the figures of the key's row (verificaCifre); none for a good row or no row.
    std::optional<imports::Problem> verifica(const QString& chiave) const;
    int righe() const { return tabella_.rowCount(); }

private:
    const QVariantList* riga(const QString& chiave) const;
    QVariantList sconti(const QVariantList& riga) const;

    QString nome_;
    mdb::Table tabella_;
    QHash<QString, int> indice_;  // key as compared -> first row
    int descrizione_ = -1, costo_ = -1, iva_ = -1, unita_ = -1;
    int sconti_[5] = {-1, -1, -1, -1, -1};
};

// Opens kDatabaseCalve and reads its articoli; nullopt with the Italian message when the file or the
// table cannot be read.
std::optional<ArticoliCalve> apriArticoliCalve(QString* errore);

// The code rule of the priced count over the articles given (which must outlive the import).
terminali::RegolaCodice codiceCalvenzio(const ArticoliCalve& articoli);
// acqinvkre's count over the articles given.
Variante calvenzio(const ArticoliCalve& articoli);

}  // namespace inventario
