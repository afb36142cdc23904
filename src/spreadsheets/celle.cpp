#include "spreadsheets/celle.h"

#include "articles/articoli.h"
#include "platform/convert.h"

#include <cmath>

namespace fogli {

namespace {

bool cifra(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

bool segno(QChar ch) { return ch == QLatin1Char('+') || ch == QLatin1Char('-'); }

// Whether a figure goes on at this character: a digit, or the point or comma that groups or parts it.
bool parteDiCifra(QChar ch) { return cifra(ch) || ch == QLatin1Char('.') || ch == QLatin1Char(','); }

// Whether a text's leading digits go on as a date's or a time's: at once a '/', ':' or '-' and another
// digit, or (as "12.03.2026") one or two digits, a '.', one or two digits and a second '.' with a digit after
// it; "1.5" and "1.234.567" are numbers.
bool comeData(QStringView t) {
    qsizetype i = 0;
    if (i < t.size() && segno(t[i]))
        ++i;
    const qsizetype inizio = i;
    while (i < t.size() && cifra(t[i]))
        ++i;
    if (i == inizio || i + 1 >= t.size() || !cifra(t[i + 1]))
        return false;
    const QChar separatore = t[i];
    if (separatore == QLatin1Char('/') || separatore == QLatin1Char(':') || separatore == QLatin1Char('-'))
        return true;
    if (separatore != QLatin1Char('.') || i - inizio > 2)
        return false;
    qsizetype k = i + 1;
    while (k < t.size() && cifra(t[k]))
        ++k;
    return k - i - 1 <= 2 && k + 1 < t.size() && t[k] == QLatin1Char('.') && cifra(t[k + 1]);
}

// The figure a word begins with, when words follow it ("12 pz", "7,5 EUR", "3euro"): an optional sign,
// digits with the points and commas a figure is written with, an exponent when digits follow its "e", read
// as a whole figure is. A figure the text goes on with after a blank ("12 345") is not one: the word then
// begins with none.
bool cifraIniziale(QStringView t, double* valore) {
    const qsizetype n = t.size();
    qsizetype i = n > 0 && segno(t[0]) ? 1 : 0;
    bool cifre = false;
    for (; i < n && parteDiCifra(t[i]); ++i)
        cifre = cifre || cifra(t[i]);
    if (!cifre)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && segno(t[k]))
            ++k;
        if (k < n && cifra(t[k])) {
            while (k < n && cifra(t[k]))
                ++k;
            i = k;
        }
    }
    const QStringView resto = t.mid(i).trimmed();
    if (resto.isEmpty() || parteDiCifra(resto[0]) || (segno(resto[0]) && resto.size() > 1 && cifra(resto[1])))
        return false;
    // "12. pz", "3, euro": the point or comma that closes the figure is no part of it.
    QStringView testa = t.left(i);
    bool ok = false;
    for (;;) {
        *valore = conv::regionalNumber(testa.toString(), &ok);
        if (ok || testa.isEmpty() || !(testa.endsWith(QLatin1Char('.')) || testa.endsWith(QLatin1Char(','))))
            return ok;
        testa.chop(1);
    }
}

bool esponente(QStringView t) { return t.contains(QLatin1Char('e')) || t.contains(QLatin1Char('E')); }

QString nonNumero(const Cella& k) { return QStringLiteral("\"%1\" non è un numero").arg(k.testo()); }

QString fuoriLimiti(const Cella& k) { return QStringLiteral("\"%1\" è fuori dai limiti del campo").arg(k.testo()); }

// Nothing, or a text of blanks alone.
bool nulla(const QVariant& v) {
    if (v.typeId() != QMetaType::QString)
        return !v.isValid();
    const QString s = v.toString();
    return QStringView(s).trimmed().isEmpty();
}

}  // namespace

bool vuota(const imports::Record& r, imports::Col c) { return nulla(r.value(c)); }

Cella cella(const imports::Record& r, imports::Col c) {
    Cella k;
    k.r_ = &r;
    k.c_ = c;
    const QVariant v = r.value(c);
    if (nulla(v))
        return k;
    switch (v.typeId()) {
    case QMetaType::Double:
        k.tipo_ = Cella::Tipo::Cifra;
        k.cifra_ = v.toDouble();
        return k;
    // Whatever its format shows, a date is no figure ("2026" of a date shown as its year).
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        k.tipo_ = Cella::Tipo::Data;
        return k;
    case QMetaType::QString:
        break;
    // TRUE and FALSE.
    default:
        k.tipo_ = Cella::Tipo::Parola;
        return k;
    }
    const QString s = v.toString();
    const QStringView t = QStringView(s).trimmed();
    // Read by its leading number, "25/12/2026" would be the day: 25 packages, a VAT of 25.
    if (comeData(t)) {
        k.tipo_ = Cella::Tipo::Data;
        return k;
    }
    bool ok = false;
    const double d = conv::regionalNumber(t.toString(), &ok);
    if (ok) {
        k.tipo_ = Cella::Tipo::Cifra;
        k.cifra_ = d;
        return k;
    }
    k.tipo_ = Cella::Tipo::Parola;
    // A number no double holds ("1e9999") is past every field, not a word nor the 1 it begins with.
    if (esponente(t)) {
        bool numero = false;
        const double oltre = conv::val(t.toString(), &numero);
        if (numero && !std::isfinite(oltre)) {
            k.tipo_ = Cella::Tipo::Cifra;
            k.cifra_ = oltre;
            return k;
        }
    }
    k.conCifra_ = cifraIniziale(t, &k.cifra_);
    if (!k.conCifra_)
        k.cifra_ = 0;
    return k;
}

QString Cella::valore() const {
    if (!r_)
        return {};
    const QVariant v = r_->value(c_);
    if (v.typeId() != QMetaType::Double)
        return r_->text(c_);
    QString s = conv::general15(v.toDouble());
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

imports::Got<double> cifraDi(const Cella& k, double massimo) {
    imports::Got<double> g;
    if (k.vuota())
        return g;
    if (!k.haCifra()) {
        g.problem = nonNumero(k);
        return g;
    }
    if (!std::isfinite(k.cifra()) || std::fabs(k.cifra()) > massimo)
        g.problem = fuoriLimiti(k);
    else
        g.value = k.cifra();
    return g;
}

double cifraLibera(const Cella& k) { return k.haCifra() && std::isfinite(k.cifra()) ? k.cifra() : 0; }

imports::Got<qint64> codiceDi(const Cella& k) {
    imports::Got<qint64> g;
    const double v = k.cifra();
    if (k.vuota())
        return g;
    if (k.tipo() != Cella::Tipo::Cifra)
        g.problem = nonNumero(k);
    else if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<int32_t>::max()))
        g.problem = fuoriLimiti(k);
    // Rounded, 1.5 would be article 2.
    else if (v != std::trunc(v))
        g.problem = QStringLiteral("\"%1\" non è un numero intero").arg(k.testo());
    else if (v < 0)
        g.problem = nonCodice(k);
    else
        g.value = qint64(v);
    return g;
}

QString nonCodice(const Cella& k) {
    return ::articoli::nonCodiceArticolo(k.testo());
}

imports::Got<QString> eanDi(const Cella& k) {
    imports::Got<QString> g;
    const double v = k.cifra();
    // 8000000000001.5 rounded would be another article's EAN.
    if (!k.vuota() && (k.tipo() != Cella::Tipo::Cifra || !(v >= 0 && v < 1e18) || v != std::trunc(v))) {
        g.problem = QStringLiteral("\"%1\" non è un codice EAN").arg(k.testo());
        return g;
    }
    g.value = QString::number(qint64(v)).rightJustified(13, QLatin1Char('0')).left(13);
    return g;
}

}  // namespace fogli
