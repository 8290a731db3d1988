// Path One for the MSR source format: the road points of the DROTEM MIF/MID
// files, the road sections of the DKUKAN files (CSV, or MIF/MID with their
// shapes), the section names of the KUKANZ files and the turn rules of the TUKOUJ
// files into the work files, linkdef.dat first and the section shapes last. Each
// step returns 1 or 0; a failure has been reported once (log line, and a box
// unless silent).
#pragma once

#include "kvr_types.h"

namespace kvr {

int MsrReadDrotenRecord(const char *ini);              // nodestr.~wk from [DROTEN]
int MsrSetNodeNameStore(const char *ini);              // nnamestr.~wk from [DROTEN]
int MsrReadDkukanRecord(const char *ini);              // linkstr.~wk from [DKUKAN]
int MsrSetLinkNameStore(const char *ini);              // lnamestr.~wk from [KUKANZ]
int MsrSetTukoujData(HWND owner, const char *ini);     // trafrule.~wk from [TUKOUJ]
int MsrDeleteOneWayStore(const char *ini);             // no onewayst.~wk: always 1
// The shape files from the [DKUKAN] MIF files when [DKUKAN] MIFOUTPUT is set.
int MsrCreateShape(float start, float span, const char *ini);

// All steps at their progress marks.
int RunPathOneMsrSteps(HWND window, const char *ini);

}  // namespace kvr
