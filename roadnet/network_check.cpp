/*
 * Checks that the tables of a loaded network agree before it is used and, separately, that a
 * folder's shape index, point data and info file agree. CheckLoadedNetwork first compares file
 * sizes and the counts held in the object against the node count of mapcalc.dat and the link count
 * of linknode.idx. It then walks the node and link-end tables in memory, and the node-link index,
 * draw map and link index through EachRecord from memory or file. The first disagreement is logged
 * through Refuse with the file's path and two numbers and ends the check with 0. lpNodeIndex,
 * lpCalcNode, lpNodeLoc and lpLinkNodeIndex are read with no null check, so they must be loaded
 * whenever there are nodes or links.
 */
#include "roadnet/network_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/shape_files.h"
#include "platform/ini.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"

namespace kvr {
namespace {

// Every refusal below is logged under this one caption; the file and the fault go in the message.
constexpr char kCaption[] = "Data Error in DDIJ_LoadRoadNetworks";

// Codes compare by their bits: 18-digit codes are integers kept in a double's
// bytes (small ones are denormals, which flush-to-zero arithmetic calls equal).
bool SameCode(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using NameFunction = int32_t (*)(char *, const char *);

// Builds the path of the file to blame from the work dir and hands it to the format as its %s,
// with a and b as the two %lld values; it always returns 0, so callers return its result as the
// check's answer.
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

// The records of a table, from memory when it is loaded there, else read from its
// file from the start in pieces (the open handle is positioned for each lookup,
// so reading it here changes nothing). check(i, record) false stops the walk;
// false also when the file cannot be read whole.
template <class T, class Check>
bool EachRecord(LibObject *lpDs, NameFunction name, const T *memory, int64_t count, Check check) {
    if (memory != nullptr) {
        for (int64_t i = 0; i < count; ++i)
            if (!check(i, memory[i])) return false;
        return true;
    }
    char path[260];
    name(path, lpDs->szWorkDir);
    weq::File file(path, weq::File::kRead);
    if (!file.IsOpen()) return false;
    constexpr int64_t kPiece = 65536;
    std::vector<T> piece(static_cast<size_t>(std::min(count, kPiece)));
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(count - done, kPiece);
        if (!file.ReadRecord(piece.data(), static_cast<size_t>(n) * sizeof(T))) return false;
        for (int64_t i = 0; i < n; ++i)
            if (!check(done + i, piece[static_cast<size_t>(i)])) return false;
        done += n;
    }
    return true;
}

}  // namespace

// n and links are the counts of mapcalc.dat and linknode.idx; every later count and size is
// measured against these two.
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
    // Only too few rule records are refused; more than n pass.
    if (lpDs->lnTrafRule < n)
        return Refuse(lpDs, FNAME_GetMapRuleFileName, "%s holds %lld records where the nodes need %lld !",
                      lpDs->lnTrafRule, n);
    if (!HoldsRecords(lpDs, FNAME_GetLinkNodeFileName, sizeof(LinkNodeIndex), links, &size))
        return Refuse(lpDs, FNAME_GetLinkNodeFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(LinkNodeIndex));
    // The count comes from the memory copy when the table is loaded there, else from its open
    // file's count, so either load mode is compared alike.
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

    // Whole records in the tables that may stay in their files.
    if (!HoldsRecords(lpDs, FNAME_GetNodeLinkFileName, sizeof(NodeLinkIndex), n, &size))
        return Refuse(lpDs, FNAME_GetNodeLinkFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(NodeLinkIndex));
    if (!HoldsRecords(lpDs, FNAME_GetLinkIdxFileName, sizeof(LinkIndex), links, &size))
        return Refuse(lpDs, FNAME_GetLinkIdxFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(LinkIndex));
    if (!HoldsRecords(lpDs, FNAME_GetMapDrawFileName, sizeof(DrawMap), links, &size))
        return Refuse(lpDs, FNAME_GetMapDrawFileName, "%s holds %lld bytes, not whole records of %lld !", size,
                      sizeof(DrawMap));
    // Rule records are 8 bytes each, and their count is lnTrafRule itself, not n.
    if (!HoldsRecords(lpDs, FNAME_GetMapRuleFileName, 8, lpDs->lnTrafRule, &size))
        return Refuse(lpDs, FNAME_GetMapRuleFileName, "%s holds %lld bytes, not whole records of %lld !", size, 8);

    // The code searches halve their range by code: the indexes must be strictly
    // ascending (a NaN code is in no order).
    for (int64_t v = 0; v < n; ++v) {
        // Strict > also refuses two records with equal codes.
        if (v > 0 && !(lpDs->lpNodeIndex[v].code > lpDs->lpNodeIndex[v - 1].code))
            return Refuse(lpDs, FNAME_GetNodeIdxFileName, "%s: record %lld is not above record %lld by code !", v,
                          v - 1);
        const CalcNode &calc = lpDs->lpCalcNode[v];
        // -1 marks an empty slot, so -1 up to n - 1 is allowed.
        for (int k = 0; k < kSlotCount; ++k)
            if (calc.neighbour[k] < -1 || calc.neighbour[k] >= n)
                return Refuse(lpDs, FNAME_GetMapCalcFileName, "%s: node %lld has neighbour %lld out of range !", v,
                              calc.neighbour[k]);
        const int32_t node = lpDs->lpNodeIndex[v].node;
        if (node < 0 || node >= n)
            return Refuse(lpDs, FNAME_GetNodeIdxFileName, "%s: record %lld names node %lld out of range !", v, node);
        // With the strict order this also makes node.idx name every node once.
        if (!SameCode(lpDs->lpNodeIndex[v].code, lpDs->lpNodeLoc[node].code))
            return Refuse(lpDs, FNAME_GetNodeIdxFileName, "%s: record %lld names node %lld of another code in maploc.dat !",
                          v, node);
    }
    for (int64_t l = 0; l < links; ++l) {
        const LinkNodeIndex &ends = lpDs->lpLinkNodeIndex[l];
        // The message names nodeA when it is the bad end, else nodeB.
        if (ends.nodeA < 0 || ends.nodeA >= n || ends.nodeB < 0 || ends.nodeB >= n)
            return Refuse(lpDs, FNAME_GetLinkNodeFileName, "%s: link %lld has node %lld out of range !", l,
                          ends.nodeA < 0 || ends.nodeA >= n ? ends.nodeA : ends.nodeB);
    }

    // Link numbers in the three link tables, each table in one pass. A slot's
    // distance in mapcalc.dat is its link's length in linknode.idx (the build
    // makes one of the other), checked in the same pass.
    int64_t bad = -1, value = 0;
    // Decides which file the node-link pass blames: mapcalc.dat for a wrong distance, the
    // node-link index for a link out of range.
    bool other_length = false;
    // Record v of the node-link index pairs with node v of mapcalc.dat slot by slot; -1 is an
    // empty slot and skips the distance test, and bad and value are set only on the first failing
    // slot.
    const auto slot_links_in_range = [&](int64_t v, const NodeLinkIndex &record) {
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t link = record.link[k];
            if (link < -1 || link >= links || (link >= 0 && lpDs->lpCalcNode[v].dist[k] !=
                                                                 lpDs->lpLinkNodeIndex[link].length)) {
                bad = v;
                value = link;
                other_length = link >= 0 && link < links;
                return false;
            }
        }
        return true;
    };
    if (!EachRecord(lpDs, FNAME_GetNodeLinkFileName, lpDs->lpNodeLinkIndex, n, slot_links_in_range))
        return other_length ? Refuse(lpDs, FNAME_GetMapCalcFileName,
                                     "%s: node %lld has a slot distance other than the length of link %lld !", bad,
                                     value)
                            : Refuse(lpDs, FNAME_GetNodeLinkFileName, "%s: node %lld has link %lld out of range !",
                                     bad, value);
    // mapdraw.dat holds link l at record l. When it stays in its file its codes
    // are kept here for the link.idx pass.
    std::unique_ptr<double[]> kept_codes;
    // A copy is needed only when the draw map stays in its file and there are links; nothrow new
    // turns a failed allocation into a refusal instead of an exception.
    if (lpDs->lpDrawMap == nullptr && links > 0) {
        kept_codes.reset(new (std::nothrow) double[static_cast<size_t>(links)]);
        if (!kept_codes)
            return Refuse(lpDs, FNAME_GetMapDrawFileName, "Can't allocate memory for the codes of %s (%lld links) !", links,
                          0);
    }
    // bad and value are set before the test, so on false they already name the failing record; the
    // codes are kept in this same pass so the link.idx pass need not read mapdraw.dat again.
    const auto draw_links_in_place = [&](int64_t l, const DrawMap &record) {
        bad = l;
        value = record.link;
        if (kept_codes) kept_codes[static_cast<size_t>(l)] = record.code;
        return record.link == l;
    };
    if (!EachRecord(lpDs, FNAME_GetMapDrawFileName, lpDs->lpDrawMap, links, draw_links_in_place))
        return Refuse(lpDs, FNAME_GetMapDrawFileName, "%s: record %lld has link %lld in place of its own number !", bad,
                      value);
    // Only called after record.link has been checked to lie in 0..links - 1, so both reads stay in
    // range.
    const auto draw_code = [&](int32_t link) {
        return kept_codes ? kept_codes[static_cast<size_t>(link)] : lpDs->lpDrawMap[link].code;
    };

    // link.idx: strictly ascending, every link in range and of the code mapdraw.dat
    // gives it (so with the order every link is named once).
    double previous = 0.0;
    bool other_code = false;
    // Codes 5, 9, 9 fail at record 2 because 9 > 9 is false; record 0 is never compared, so the
    // starting 0.0 of previous never matters.
    const auto index_in_order = [&](int64_t l, const LinkIndex &record) {
        bad = l;
        value = record.link;
        if (l > 0 && !(record.code > previous)) return false;
        previous = record.code;
        if (record.link < 0 || record.link >= links) return false;
        other_code = !SameCode(record.code, draw_code(record.link));
        return !other_code;
    };
    if (!EachRecord(lpDs, FNAME_GetLinkIdxFileName, lpDs->lpLinkIndex, links, index_in_order))
        return Refuse(lpDs, FNAME_GetLinkIdxFileName,
                      other_code ? "%s: record %lld names link %lld of another code in mapdraw.dat !"
                                 : "%s: record %lld (link %lld) is out of range or order !",
                      bad, value);
    // Reached only when every size, count, order and range check above has passed.
    return 1;
}

// Checks sizes and the info counts first and reads the index only when records is true; then each
// entry must pass ShapeEntryFits against the point count, and the entries' counts must add up to
// that count.
bool ShapeFilesAgree(const char *folder, bool records) {
    const std::string index_path = weq::JoinPath(folder, kShapeIndexFile);
    const std::string data_path = weq::JoinPath(folder, kShapeDataFile);
    const std::string info_path = weq::JoinPath(folder, kShapeInfoFile);
    const int64_t index_size = weq::FileSize(index_path);
    const int64_t data_size = weq::FileSize(data_path);
    constexpr auto kRecord = static_cast<int64_t>(sizeof(ShapeIndex));
    constexpr auto kPoint = static_cast<int64_t>(sizeof(ShapePoint));
    // Empty or partly written files fail here, so entries and points are both at least 1 below.
    if (index_size < kRecord || index_size % kRecord != 0 || data_size < kPoint || data_size % kPoint != 0)
        return false;
    const int64_t entries = index_size / kRecord, points = data_size / kPoint;
    // The -1 default for a missing key can never equal a count of at least 1, so a missing NumRec
    // or NumShape fails.
    if (plat::GetPrivateProfileInt("INFORMATION", "NumRec", -1, info_path.c_str()) != entries ||
        plat::GetPrivateProfileInt("INFORMATION", "NumShape", -1, info_path.c_str()) != points)
        return false;
    if (!records) return true;
    weq::File file(index_path, weq::File::kRead);
    if (!file.IsOpen()) return false;
    // Pieces of at most 4096 entries; entries is at least 1, so the buffer is never empty.
    std::vector<ShapeIndex> piece(static_cast<size_t>(std::min<int64_t>(entries, 4096)));
    int64_t counted = 0;  // the counts add up to the points
    for (int64_t done = 0; done < entries;) {
        const int64_t n = std::min<int64_t>(entries - done, static_cast<int64_t>(piece.size()));
        if (!file.ReadRecord(piece.data(), static_cast<size_t>(n) * sizeof(ShapeIndex))) return false;
        for (int64_t i = 0; i < n; ++i) {
            const ShapeIndex &entry = piece[static_cast<size_t>(i)];
            if (!ShapeEntryFits(entry, points)) return false;
            counted += entry.count;
        }
        done += n;
    }
    // Three entries with counts 2, 3 and 5 need a data file of exactly 10 points.
    return counted == points;
}

}  // namespace kvr
