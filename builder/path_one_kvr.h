// Path One for the KVR source format: the road source files named in the build
// settings INI into the work files, linkdef.dat first and the link shapes last.
// Each step takes (window, settings INI) and returns 1 or 0; a failure has been
// reported once (log line, and a box unless silent).
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr {

int KvrReadNodeRecord(const char *ini);        // nodestr.~wk from [NODE]
int KvrSetNodeNameStore(const char *ini);      // nnamestr.~wk from [NODE] and [NODENAME]
int KvrSetNodeXYData(HWND owner, const char *ini);   // x, y of nodestr.~wk from [NODEXY]
int KvrReadLinkRecord(const char *ini);        // linkstr.~wk from [LINK]
int KvrSetLinkSpeedData(HWND owner, const char *ini);  // speeds of linkstr.~wk from [LINKSPEED]
int KvrSetLinkNameStore(const char *ini);      // lnamestr.~wk from [LINK] and [LINKNAME]
int KvrSetNodeTrfData(HWND owner, const char *ini);    // trafrule.~wk from [NODETRF]
int KvrSetLinkTrfData(HWND owner, const char *ini);    // onewayst.~wk from [LINKTRF]
// The shape files from the [LINK] MIF files or the [LINKSHAPE] text files, with
// the bar from `start` over `span`.
int CreateShape(HWND owner, float start, float span, const char *ini);

// All steps at their progress marks.
int RunPathOneKvrSteps(HWND window, const char *ini);

}  // namespace kvr
