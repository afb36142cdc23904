/*
 * Reads the outlet's record from file_datiazi into M().rec_datiazi. It decodes at most the first
 * 114 bytes, pads them with blanks and cuts the eight fixed-width fields in order. The
 * program-wide record changes only when a record was actually read.
 */
#include "inventory/datiazi.h"

#include "platform/codec.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>

namespace inventario {

RecDatiazi recordDatiazi(const QByteArray& byte) {
    // The text is cut to 114 bytes before decoding and padded afterwards, so a short file gives
    // blank fields rather than shorter ones.
    const QString t = codec::decode(byte.left(kLunghezzaDatiazi)).leftJustified(kLunghezzaDatiazi, QLatin1Char(' '));
    RecDatiazi r;
    int da = 0;
    // Each field takes its width in turn; FixedText keeps exactly that many characters.
    auto campo = [&t, &da](auto& f) {
        f = t.mid(da, f.width);
        da += f.width;
    };
    campo(r.codice);
    campo(r.nome);
    campo(r.nome2);
    campo(r.campo4);
    campo(r.campo5);
    campo(r.campo6);
    campo(r.campo7);
    campo(r.campo8);
    return r;
}

QString leggoDatiazi() {
    auto& m = M();
    // The check and the read use the real path, while the messages name the file as configured.
    const QString reale = drive::realPath(m.file_datiazi);
    if (!QFileInfo(reale).isFile())
        return QStringLiteral("ATTENZIONE !!!! Il file dei dati del punto vendita %1 non esiste.").arg(m.file_datiazi);
    QFile f(reale);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("ATTENZIONE !!!! Impossibile leggere il file dei dati del punto vendita %1: %2")
            .arg(m.file_datiazi, safefile::errorText(f));
    const QByteArray byte = f.read(kLunghezzaDatiazi);
    // An empty read covers both an empty file and a failed read, and the old record is kept.
    if (byte.isEmpty())
        return QStringLiteral("ATTENZIONE !!!! Il file dei dati del punto vendita %1 è vuoto.").arg(m.file_datiazi);
    m.rec_datiazi = recordDatiazi(byte);
    return {};
}

}  // namespace inventario
