#pragma once
// What the promotion imports of the list window (the grid file, the customer's file) write into locte
// and locmo, inside the import's transaction: one header per promotion, added at its first line, and its
// lines numbered from the promotion's own highest bns, whatever the order of the file.
#include "import/run.h"
#include "platform/database.h"

#include <QHash>
#include <QPair>
#include <QVariant>
#include <cstdint>

namespace promozioni {

// A field left invalid (QVariant()) is written as Null.
struct Testata {
    int32_t anno = 0;
    int32_t numero = 0;
    QVariant dataor;
    QVariant dsccliente;
    QVariant cliente;
    QVariant data1;
    QVariant data2;
    QVariant tipo;
};

// A promotion line: codute is always 1; every other field left invalid is written as Null.
struct Riga {
    QVariant bdator;
    QVariant articoli;
    QVariant imballo;
    QVariant prezzo;
    QVariant costof;
    QVariant cosmp;
    QVariant quantita;
    QVariant bflag2;
    QVariant iva;
    QVariant przpub;
    QVariant unitam;
    QVariant eanrig;
    QVariant colli;
    QVariant codafo;
    QVariant sconto;
    QVariant scopro;
    QVariant przpro;
    QVariant commesso;
    QVariant descrizione;
    QVariant taglia;
    QVariant desfor;
    QVariant desgru;
    QVariant tipmov;
    QVariant bflag1;
    QVariant ric;
    QVariant marg;
    QVariant codrep;
    QVariant dsccolore;
};

class Scrittura {
public:
    explicit Scrittura(imports::ImportRun& run);
    // False, the run failed, when a statement could not be prepared.
    bool pronta();

    // Adds the promotion's header unless this run has added it already.
    bool testata(const Testata& t);
    // Adds the line numbered one above the highest bns of its promotion; false (the run failed) past the
    // 32767 lines a promotion can hold.
    bool riga(int32_t anno, int32_t numero, const Riga& r);

    int testateAggiunte() const { return int(testate_.size()); }
    int righeAggiunte() const { return righe_; }

private:
    imports::ImportRun& run_;
    database::Statement testata_;
    database::Statement riga_;
    database::Statement ultima_;
    QHash<QPair<int32_t, int32_t>, bool> testate_;
    QHash<QPair<int32_t, int32_t>, int> ultimaRiga_;
    int righe_ = 0;
};

}  // namespace promozioni
