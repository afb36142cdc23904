#include "spreadsheets/celle.h"

#include "platform/convert.h"

#include <cmath>

namespace fogli {

bool vuota(const imports::Record& r, imports::Col c) {
    const QVariant v = r.value(c);
    return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

namespace {

bool cifra(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

bool valoreData(const QVariant& v) {
    const int tipo = v.typeId();
    return tipo == QMetaType::QDate || tipo == QMetaType::QDateTime || tipo == QMetaType::QTime;
}

// Whether a text's leading digits go on as a date's or a time's: at once a '/', ':' or '-' and another
// digit, or (as "12.03.2026") one or two digits, a '.', one or two digits and a second '.' with a digit after
// it; "1.5" and "1.234.567" are numbers.
bool comeData(QStringView t) {
    t = t.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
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

QString nonNumero(const imports::Record& r, imports::Col c) {
    return QStringLiteral("\"%1\" non è un numero").arg(r.text(c).trimmed());
}

QString fuoriLimiti(const imports::Record& r, imports::Col c) {
    return QStringLiteral("\"%1\" è fuori dai limiti del campo").arg(testoValore(r, c).trimmed());
}

}  // namespace

double numeroCompleto(const imports::Record& r, imports::Col c, bool* ok) {
    const QVariant v = r.value(c);
    if (v.typeId() == QMetaType::Double) {
        *ok = true;
        return v.toDouble();
    }
    // Whatever its format shows, a date is no number ("2026" of a date shown as its year).
    if (valoreData(v)) {
        *ok = false;
        return 0;
    }
    return conv::regionalNumber(r.text(c), ok);
}

bool dataOra(const imports::Record& r, imports::Col c) {
    const QVariant v = r.value(c);
    if (v.typeId() == QMetaType::Double)
        return false;
    return valoreData(v) || comeData(r.fieldView(c));
}

double numero(const imports::Record& r, imports::Col c) {
    bool ok = false;
    const double v = numeroCompleto(r, c, &ok);
    return ok ? v : imports::numericValue(r.text(c));
}

imports::Got<double> numeroEntro(const imports::Record& r, imports::Col c, double massimo, Lettura lettura) {
    imports::Got<double> g;
    // Read by its leading number, "25/12/2026" would be the day: 25 packages, a VAT of 25.
    if (dataOra(r, c)) {
        g.problem = nonNumero(r, c);
        return g;
    }
    bool ok = false;
    const double v = numeroCompleto(r, c, &ok);
    bool iniziaConNumero = false;
    if (!ok && lettura == Lettura::NumeroIniziale)
        conv::val(r.text(c), &iniziaConNumero);
    if (!ok && (lettura == Lettura::Intera || (lettura == Lettura::NumeroIniziale && !iniziaConNumero))) {
        g.problem = nonNumero(r, c);
        return g;
    }
    g.value = ok ? v : imports::numericValue(r.text(c));
    if (!std::isfinite(g.value) || std::fabs(g.value) > massimo) {
        g.problem = fuoriLimiti(r, c);
        g.value = 0;
    }
    return g;
}

imports::Got<qint64> codiceDi(const imports::Record& r, imports::Col c) {
    imports::Got<qint64> g;
    if (vuota(r, c) || r.fieldView(c).trimmed().isEmpty())
        return g;
    if (dataOra(r, c)) {
        g.problem = nonNumero(r, c);
        return g;
    }
    bool ok = false;
    const double v = numeroCompleto(r, c, &ok);
    if (!ok) {
        // A text whose number no double holds ("1e9999") is past the field; any other is no number.
        bool iniziaConNumero = false;
        const double iniziale = conv::val(r.text(c), &iniziaConNumero);
        g.problem = iniziaConNumero && !std::isfinite(iniziale) ? fuoriLimiti(r, c) : nonNumero(r, c);
    } else if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<int32_t>::max())) {
        g.problem = fuoriLimiti(r, c);
    } else if (v != std::trunc(v)) {
        // Rounded, 1.5 would be article 2.
        g.problem = QStringLiteral("\"%1\" non è un numero intero").arg(testoValore(r, c).trimmed());
    } else if (v < 0) {
        g.problem = nonCodice(r, c);
    } else {
        g.value = qint64(v);
    }
    return g;
}

QString nonCodice(const imports::Record& r, imports::Col c) {
    return QStringLiteral("\"%1\" non è un codice articolo (un numero intero maggiore di 0)").arg(testoValore(r, c).trimmed());
}

imports::Got<QString> eanDi(const imports::Record& r, imports::Col c) {
    imports::Got<QString> g;
    bool ok = true;
    const double v = vuota(r, c) ? 0 : numeroCompleto(r, c, &ok);
    // 8000000000001.5 rounded would be another article's EAN.
    if (!ok || !(v >= 0 && v < 1e18) || v != std::trunc(v) || dataOra(r, c)) {
        g.problem = QStringLiteral("\"%1\" non è un codice EAN").arg(testoValore(r, c).trimmed());
        return g;
    }
    g.value = QString::number(qint64(v)).rightJustified(13, QLatin1Char('0')).left(13);
    return g;
}

QString testoValore(const imports::Record& r, imports::Col c) {
    const QVariant v = r.value(c);
    if (v.typeId() != QMetaType::Double)
        return r.text(c);
    QString s = conv::general15(v.toDouble());
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

}  // namespace fogli
