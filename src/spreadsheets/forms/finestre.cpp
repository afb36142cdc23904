/*
 * Builds the parts the spreadsheet import windows share: the workbook selection frame,
 * width-capped boxes, the file list filled from a pattern, the copy of the picked name into the
 * chosen-file box, and a progress callback that writes the running count into a box. A window
 * calls elenco to fill its list, scelto when an entry is clicked, and hands the callback from
 * contoSu to its import or print.
 */
#include "spreadsheets/forms/finestre.h"

#include "platform/drive.h"
#include "platform/forms/progress.h"
#include "terminals/forms/comune.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fogli::finestre {

Selezione selezione(QWidget* parent, const char* nomeElimina) {
    Selezione s;
    s.cornice = new QGroupBox(QStringLiteral("Selezione file Excel "), parent);
    auto* sv = new QVBoxLayout(s.cornice);
    s.File1 = new QListWidget(s.cornice);
    s.File1->setObjectName(QStringLiteral("File1"));
    sv->addWidget(s.File1, 1);
    sv->addWidget(new QLabel(QStringLiteral("File selezionato"), s.cornice));
    s.numfatw = terminali::finestra::casella(s.cornice, "numfatw");
    sv->addWidget(s.numfatw);
    s.elimina = terminali::finestra::bottone(s.cornice, nomeElimina, QStringLiteral("Elimina file"));
    sv->addWidget(s.elimina);
    return s;
}

QLineEdit* stretta(QLineEdit* e, int larghezza) {
    e->setMaximumWidth(larghezza);
    return e;
}

void elenco(QListWidget* lista, const QString& schema) {
    lista->clear();
    // Only the bare file name is listed, so whoever uses the name must rebuild the path from the
    // folder.
    for (const QString& f : drive::shown(schema))
        lista->addItem(QFileInfo(f).fileName());
}

void scelto(QListWidget* lista, QLineEdit* nome) {
    if (QListWidgetItem* it = lista->currentItem())
        nome->setText(it->text());
    // The box is repainted even when no entry is current.
    nome->repaint();
}

progress::Callback contoSu(QLineEdit* casella) {
    return forms::progressShown(forms::Shown([casella](qint64 fatti, qint64, const QString& stato, bool dipingi) {
        // Only reports with an empty status text move the count; the total is ignored, and a
        // report that carries a status leaves the box as it is.
        if (stato.isEmpty()) {
            casella->setText(QString::number(fatti));
            if (dipingi)
                casella->repaint();
        }
    }));
}

}  // namespace fogli::finestre
