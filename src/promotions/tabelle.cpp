/*
 * Writes promotion headers into locte and lines into locmo through three statements prepared once
 * per run: testata_ inserts a header, riga_ inserts a line, and ultima_ reads a promotion's
 * highest bns. Two hashes keyed by (anno, numero) remember what this run has done. A header is
 * therefore inserted once, and line numbers continue from memory after the first look-up. pronta()
 * must succeed before testata() or riga() are used; each failure goes through the run and returns
 * false.
 */
#include "promotions/tabelle.h"

namespace promozioni {

Scrittura::Scrittura(imports::ImportRun& run)
    : run_(run),
      testata_(run.database(), QStringLiteral("INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, "
                                              "Data2, tipo) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")),
      riga_(run.database(),
            QStringLiteral("INSERT INTO locmo (bnumer, bannoc, bns, codute, bdator, articoli, imballo, prezzo, costof, cosmp, "
                           "quantita, bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, commesso, "
                           "descrizione, taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore) VALUES "
                           "(?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
                           "?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31)")),
      ultima_(run.database(), QStringLiteral("SELECT MAX(bns) FROM locmo WHERE bannoc = ?1 AND bnumer = ?2")) {}

bool Scrittura::pronta() { return run_.prepared({&testata_, &riga_, &ultima_}); }

bool Scrittura::testata(const Testata& t) {
    const QPair<int32_t, int32_t> chiave{t.anno, t.numero};
    if (testate_.contains(chiave))
        return true;
    // The key is recorded only after the insert succeeds, so a header whose insert failed is not
    // taken as written.
    if (!run_.exec(testata_, t.numero, t.anno, t.dataor, t.dsccliente, t.cliente, t.data1, t.data2, t.tipo))
        return false;
    testate_.insert(chiave, true);
    return true;
}

bool Scrittura::riga(int32_t anno, int32_t numero, const Riga& r) {
    const QPair<int32_t, int32_t> chiave{anno, numero};
    auto it = ultimaRiga_.find(chiave);
    // Only a promotion's first line in this run reads the table; later lines count from the hash.
    if (it == ultimaRiga_.end()) {
        bool trovata = false;
        if (!run_.seek(ultima_, &trovata, anno, numero))
            return false;
        // With no row the count starts at 0, so the first line is 1. With an existing highest bns
        // of 4, this run's lines get 5, 6 and on.
        const int alta = trovata ? int(ultima_.int64(0)) : 0;
        // Reset before ultima_ is sought again for another promotion.
        ultima_.reset();
        it = ultimaRiga_.insert(chiave, alta);
    }
    const int bns = it.value() + 1;
    // 32767 is the largest signed 16-bit value; the run fails rather than numbering past it.
    if (bns > 32767)
        return run_.fail(QStringLiteral("la promozione %1/%2 ha più di 32767 righe").arg(anno).arg(numero));
    if (!run_.exec(riga_, numero, anno, bns, r.bdator, r.articoli, r.imballo, r.prezzo, r.costof, r.cosmp, r.quantita,
                   r.bflag2, r.iva, r.przpub, r.unitam, r.eanrig, r.colli, r.codafo, r.sconto, r.scopro, r.przpro,
                   r.commesso, r.descrizione, r.taglia, r.desfor, r.desgru, r.tipmov, r.bflag1, r.ric, r.marg, r.codrep,
                   r.dsccolore))
        return false;
    // The hash advances only after the insert succeeded, so a failed line does not use up a
    // number.
    it.value() = bns;
    ++righe_;
    return true;
}

}  // namespace promozioni
