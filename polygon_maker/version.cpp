#include "Isogon32.h"

extern "C" int32_t PLGN_GetLibVersion(void) { return 3103; }
