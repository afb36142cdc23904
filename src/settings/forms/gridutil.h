#pragma once
// The grid helpers live in platform/forms/grid.h; windows written against this older name reach them
// through it.
#include "platform/forms/grid.h"

namespace settingsui = grid;
