#pragma once
// "Stampanti": the small window shown while an order prints.
#include "platform/forms/forms.h"

class QLabel;

class prt01 : public forms::Form {
    Q_OBJECT
public:
    prt01();

private:
    QLabel *Image1, *Label1;
};
