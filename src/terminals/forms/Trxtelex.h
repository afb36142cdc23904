#pragma once
// The Telxon import, opened from the "Ordini" menu: the terminal window without the last-order mode and
// its append. "Crea Ordine" turns the Telxon data file into a new order, each line priced from the
// promotions, and hands it to the editor; "Primo libero" proposes the year's first free number again.
#include "terminals/forms/trxpdtxxx.h"

class Trxtelex : public trxpdtxxx {
    Q_OBJECT
public:
    explicit Trxtelex(QWidget* parent = nullptr);

    void Form_Load() override;
    // "Primo libero".
    void Command2_Click() override;
};
