#include "KVRDIS40.h"

extern "C" int32_t KVR_DIS_GetKVRDISVersion(void) { return 20170304; }

// One entry point under two exported names.
extern "C" int32_t QOB_GetLibVersion(void) { return 4000; }
extern "C" int32_t QOBV2_GetLibVersion(void) __attribute__((alias("QOB_GetLibVersion")));
