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

}  // namespace terminali
