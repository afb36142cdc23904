#pragma once
// The profiles of the terminal models, one function each (built once, on first use). The registry
// (terminals/registry.h) puts them beside the outlet's terminal types.
#include "terminals/profile.h"

namespace terminali {

// Free text and the Symbol/General Code PDT family (models/pdt.cpp).
const Profilo& pdtxxx();
const Profilo& pdt3100();
const Profilo& pdt3100HY();
const Profilo& pdt6100();
const Profilo& pdt630();

// Honeywell, Dolphin, the store set-up, Allegro and PSC Falcon (models/honeywell.cpp).
const Profilo& honey();
const Profilo& honey2();
const Profilo& honey3();
const Profilo& dolphin();
const Profilo& tervallio();
const Profilo& allegro();
const Profilo& falcon();
// The Honeywell terminal's order file, in the folder of its device (the "honey/dispositivo" setting).
QString fileHoney();

}  // namespace terminali
