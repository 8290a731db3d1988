// The right-turn test on a library object's loaded network.
#include <algorithm>

#include "roadnet/error_report.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "roadnet/right_turn.h"

namespace kvr {

int MM_IsRightTurnInt(LibObject *object, int32_t from, int32_t at, int32_t to) {
    if (!IsLiveObject(object) || object->lpCalcNode == nullptr || object->lpReverseCalcNode == nullptr ||
        object->lpNodeLinkIndex == nullptr || object->lpDrawMap == nullptr || object->lpShape == nullptr) {
        ReportError(nullptr, "The LoadNetwork is not loaded (FULL)", "Error in MM_IsRightTurnInt");
        return 0;
    }
    const TurnLimits limits = ReadTurnLimits(object->szWorkDir);
    // The node must have both its adjacency and its slots' links.
    const int32_t nodes = std::min(object->lnCalcNode, object->lnNodeLinkIndex);
    return MM_IsRightTurn(from, at, to, limits.cosRight, limits.cosLeft, nodes, object->lpCalcNode,
                          object->lpNodeLinkIndex, object->lnDrawMap, object->lpDrawMap, nullptr, object->lpShape);
}

}  // namespace kvr
