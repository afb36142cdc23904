#include "spreadsheets/celle.h"

#include "platform/convert.h"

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

QString testoValore(const imports::Record& r, imports::Col c) {
    const QVariant v = r.value(c);
    if (v.typeId() != QMetaType::Double)
        return r.text(c);
    QString s = QString::number(v.toDouble(), 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

}  // namespace fogli
