#include "roadnet/network_check.h"

#include "utility/file_io.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"

namespace kvr {
namespace {

constexpr char kCaption[] = "Data Error in DDIJ_LoadRoadNetworks";

using NameFunction = int32_t (*)(char *, const char *);

int32_t Refuse(LibObject *lpDs, NameFunction name, const char *format, int64_t a, int64_t b) {
    char path[260];
    name(path, lpDs->szWorkDir);
    ADMN_SaveLogF(lpDs, kCaption, format, path, static_cast<long long>(a), static_cast<long long>(b));
    return 0;
}

// The file holds exactly `records` records of the size.
bool HoldsRecords(LibObject *lpDs, NameFunction name, int64_t record, int64_t records, int64_t *size) {
    char path[260];
    name(path, lpDs->szWorkDir);
    *size = weq::FileSize(path);
    return *size == record * records;
}

}  // namespace

int32_t CheckLoadedNetwork(LibObject *lpDs) {
    const int64_t n = lpDs->lnCalcNode;
    const int64_t links = lpDs->lnLinkNode;
    int64_t size = 0;

    if (!HoldsRecords(lpDs, FNAME_GetMapCalcFileName, sizeof(CalcNode), n, &size))
        return Refuse(lpDs, FNAME_GetMapCalcFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(CalcNode));
    if (lpDs->lnNodeLoc != n)
        return Refuse(lpDs, FNAME_GetMapLocFileName, "%s holds %lld nodes where mapcalc.dat holds %lld !",
                      lpDs->lnNodeLoc, n);
    if (!HoldsRecords(lpDs, FNAME_GetMapLocFileName, sizeof(NodeLoc), n, &size))
        return Refuse(lpDs, FNAME_GetMapLocFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(NodeLoc));
    if (!HoldsRecords(lpDs, FNAME_GetNodeIdxFileName, sizeof(NodeIndex), n, &size))
        return Refuse(lpDs, FNAME_GetNodeIdxFileName, "%s holds %lld bytes where the nodes need %lld !", size,
                      n * static_cast<int64_t>(sizeof(NodeIndex)));
    if (lpDs->lnTrafRule < n)
        return Refuse(lpDs, FNAME_GetMapRuleFileName, "%s holds %lld records where the nodes need %lld !",
                      lpDs->lnTrafRule, n);
    if (!HoldsRecords(lpDs, FNAME_GetLinkNodeFileName, sizeof(LinkNodeIndex), links, &size))
        return Refuse(lpDs, FNAME_GetLinkNodeFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(LinkNodeIndex));
    const int64_t node_links = lpDs->lpNodeLinkIndex ? lpDs->lnNodeLinkIndex : lpDs->lnNodeLinkIndexFile;
    if (node_links != n)
        return Refuse(lpDs, FNAME_GetNodeLinkFileName, "%s holds %lld records where the nodes need %lld !",
                      node_links, n);
    const int64_t draw_links = lpDs->lpDrawMap ? lpDs->lnDrawMap : lpDs->lnDrawMapFile;
    if (draw_links != links)
        return Refuse(lpDs, FNAME_GetMapDrawFileName, "%s holds %lld records where linknode.idx holds %lld !",
                      draw_links, links);
    const int64_t index_links = lpDs->lpLinkIndex ? lpDs->lnLinkIndex : lpDs->lnLinkIndexFile;
    if (index_links != links)
        return Refuse(lpDs, FNAME_GetLinkIdxFileName, "%s holds %lld records where linknode.idx holds %lld !",
                      index_links, links);

    for (int64_t v = 0; v < n; ++v) {
        const CalcNode &calc = lpDs->lpCalcNode[v];
        for (int k = 0; k < kSlotCount; ++k)
            if (calc.neighbour[k] < -1 || calc.neighbour[k] >= n)
                return Refuse(lpDs, FNAME_GetMapCalcFileName, "%s: node %lld has neighbour %lld out of range !", v,
                              calc.neighbour[k]);
        const int32_t node = lpDs->lpNodeIndex[v].node;
        if (node < 0 || node >= n)
            return Refuse(lpDs, FNAME_GetNodeIdxFileName, "%s: record %lld names node %lld out of range !", v, node);
    }
    for (int64_t l = 0; l < links; ++l) {
        const LinkNodeIndex &ends = lpDs->lpLinkNodeIndex[l];
        if (ends.nodeA < 0 || ends.nodeA >= n || ends.nodeB < 0 || ends.nodeB >= n)
            return Refuse(lpDs, FNAME_GetLinkNodeFileName, "%s: link %lld has node %lld out of range !", l,
                          ends.nodeA < 0 || ends.nodeA >= n ? ends.nodeA : ends.nodeB);
    }
    return 1;
}

}  // namespace kvr
