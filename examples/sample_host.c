/* A host application in plain C: loads the suite and reports what it holds. */
#include <stdio.h>

#include "Isogon32.h"
#include "KVRCMP40.h"
#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "WEQ40.h"

int main(void) {
    char text[64] = "";
    int32_t lib = KVR_ADMN_GetLibVersion(text);
    printf("%s (%d)\n", text, lib);
    KVR_CMP_GetLibVersion(text);
    printf("%s (%d)\n", text, KVR_CMP_GetLibVersion(NULL));
    printf("WEQ40 version %d\n", WEQ_GetLibVersion());
    printf("KVRDIS40 version %d, dialogs version %d\n", KVR_DIS_GetKVRDISVersion(), QOB_GetLibVersion());
    printf("Isogon32 version %d\n", PLGN_GetLibVersion());
    return 0;
}
