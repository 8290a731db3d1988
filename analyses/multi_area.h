// Multi-area reach polygons: one region per centre of a MIF/MID point table, the
// polygon of the nodes within the centre's range after a one-to-all search from
// it; the batch reads its settings from Velmoran.ini (section MULTIAREA_SYSTEM).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace kvr::analyses {

// 1 when every centre was processed and written, 0 on failure (the message in
// the Velmoran log and the error box).
int32_t CalcMultiArea(HWND hwnd);

}  // namespace kvr::analyses
