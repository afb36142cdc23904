#pragma once
// What the spreadsheet import windows share: narrow boxes, the list of the workbooks of a folder, the
// count box that follows the rows read.
#include "platform/progress.h"

#include <QString>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace fogli::finestre {

// The frame "Selezione file Excel ": the workbook list File1, the chosen name numfatw under "File
// selezionato", and the button "Elimina file" named as each window names it.
struct Selezione {
    QGroupBox* cornice;
    QListWidget* File1;
    QLineEdit* numfatw;
    QPushButton* elimina;
};
Selezione selezione(QWidget* parent, const char* nomeElimina);

// A box no wider than the figures it holds.
QLineEdit* stretta(QLineEdit* e, int larghezza);

// The list shows the names of the files a pattern matches ("C:\sorvel\*.xls*").
void elenco(QListWidget* lista, const QString& schema);
// The name picked in the list goes to the chosen-file box.
void scelto(QListWidget* lista, QLineEdit* nome);

// Progress that writes the rows read into the box and keeps the windows painted.
progress::Callback contoSu(QLineEdit* casella);

}  // namespace fogli::finestre
