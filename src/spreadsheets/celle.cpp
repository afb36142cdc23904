#include "spreadsheets/celle.h"

#include "platform/convert.h"

#include <cmath>

namespace fogli {

bool vuota(const imports::Record& r, imports::Col c) {
    const QVariant v = r.value(c);
    return !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

double numeroCompleto(const imports::Record& r, imports::Col c, bool* ok) {
    const QVariant v = r.value(c);
    if (v.typeId() == QMetaType::Double) {
        *ok = true;
        return v.toDouble();
    }
    return conv::regionalNumber(r.text(c), ok);
}

double numero(const imports::Record& r, imports::Col c) {
    bool ok = false;
    const double v = numeroCompleto(r, c, &ok);
    return ok ? v : imports::numericValue(r.text(c));
}

namespace {

QString fuoriLimiti(const imports::Record& r, imports::Col c) {
    return QStringLiteral("\"%1\" è fuori dai limiti del campo").arg(testoValore(r, c).trimmed());
}

}  // namespace

imports::Got<double> numeroEntro(const imports::Record& r, imports::Col c, double massimo, Lettura lettura) {
    imports::Got<double> g;
    bool ok = false;
    const double v = numeroCompleto(r, c, &ok);
    bool iniziaConNumero = false;
    if (!ok && lettura == Lettura::NumeroIniziale)
        conv::val(r.text(c), &iniziaConNumero);
    if (!ok && (lettura == Lettura::Intera || (lettura == Lettura::NumeroIniziale && !iniziaConNumero))) {
        g.problem = QStringLiteral("\"%1\" non è un numero").arg(r.text(c).trimmed());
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
    bool ok = false;
    const int32_t codice = conv::toInt32(numero(r, c), &ok);
    if (ok)
        g.value = codice;
    else
        g.problem = fuoriLimiti(r, c);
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
