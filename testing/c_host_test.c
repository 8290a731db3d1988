/* A plain C host: includes every public header, links every library and checks
 * the version functions. */
#include <stdio.h>
#include <string.h>

#include "Isogon32.h"
#include "KVRCMP40.h"
#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "WEQ40.h"

/* Each failed check adds one here, and main returns 1 when it is nonzero. */
static int failures;

/* It prints the mismatch and counts it instead of stopping, so one run reports every wrong value. */
static void expect_int(const char *what, long got, long want) {
    if (got != want) {
        fprintf(stderr, "%s: got %ld, expected %ld\n", what, got, want);
        failures++;
    }
}

static void expect_text(const char *what, const char *got, const char *want) {
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what, got, want);
        failures++;
    }
}

int main(void) {
    char text[64];

    /* The NULL call checks that the version number comes back without any text buffer. */
    expect_int("KVR_ADMN_GetLibVersion(NULL)", KVR_ADMN_GetLibVersion(NULL), 4306);
    /* Filling the buffer with 'x' first means the text comparison sees what the call wrote, not
       leftover stack contents. */
    memset(text, 'x', sizeof text);
    expect_int("KVR_ADMN_GetLibVersion", KVR_ADMN_GetLibVersion(text), 4306);
    expect_text("KVR_ADMN_GetLibVersion text", text, "KVR Basic Library Ver 4.306");

    expect_int("KVR_CMP_GetLibVersion(NULL)", KVR_CMP_GetLibVersion(NULL), 4085);
    memset(text, 'x', sizeof text);
    expect_int("KVR_CMP_GetLibVersion", KVR_CMP_GetLibVersion(text), 4085);
    expect_text("KVR_CMP_GetLibVersion text", text, "KVR Calc Map Library Ver 4.085");

    expect_int("WEQ_GetLibVersion", WEQ_GetLibVersion(), 5007);
    expect_int("PLGN_GetLibVersion", PLGN_GetLibVersion(), 3103);
    expect_int("KVR_DIS_GetKVRDISVersion", KVR_DIS_GetKVRDISVersion(), 20170304);
    expect_int("QOB_GetLibVersion", QOB_GetLibVersion(), 4000);
    expect_int("QOBV2_GetLibVersion", QOBV2_GetLibVersion(), 4000);

    /* The success line is printed only when every check matched. */
    if (failures) return 1;
    printf("c_host_test: all versions as expected\n");
    return 0;
}
