#pragma once
// The METEOR article file: Ord06b writes it from the managed articles and their EAN codes; Ord06c, its
// older twin, from an article text file. Both then start the site's batch bat_aggt.
#include "platform/forms/forms.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The controls and the writing shared by the two windows.
class FinestraMeteor : public forms::Form {
    Q_OBJECT
public:
    explicit FinestraMeteor(QWidget* parent = nullptr);

    void Form_Load() override;
    void Command2_Click();

protected:
    // Writes the records as the article file, showing the counts, and starts bat_aggt. False when the
    // file could not be written (the message has been shown).
    bool scrivoFile(const QStringList& records);
    void mostroAvanzamento(bool visibile);

    QLabel* Label1;
    QLabel* Label4;
    QLabel* lab5 = nullptr;
    QLineEdit* Totaw;
    QLineEdit* elabw;
    QProgressBar* ProgressBar1;
    QPushButton* Command1;
    QPushButton* Command2;
};

class Ord06b : public FinestraMeteor {
    Q_OBJECT
public:
    explicit Ord06b(QWidget* parent = nullptr);
    void Command1_Click();
};

class Ord06c : public FinestraMeteor {
    Q_OBJECT
public:
    explicit Ord06c(QWidget* parent = nullptr);
    void Command1_Click();
};
