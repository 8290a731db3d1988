#include "WEQ40.h"

extern "C" int32_t WEQ_GetLibVersion(void) { return 5007; }
