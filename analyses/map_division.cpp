/*
 * Divides the road network among centres read from a centre file. DmExecuteCalc reads the centres
 * into the process-wide DivMapState. Under a modal progress dialog, DivideMapMain loads the
 * network, searches from each centre in file order, and lets TakeNodes claim every node whose cost
 * is not above the stored one. The result stays until DmEndCalc, the next run or a failure calls
 * Drop, which also unloads the network of the stored kind. DmGetNodeResult answers single nodes,
 * and DmOutputPolygonFile writes one region per centre gathered through the owner indexes; both
 * need done set by a successful run.
 */
#include "analyses/map_division.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "KVRLIB40.h"
#include "analyses/boxes.h"
#include "analyses/matrix_points.h"
#include "analyses/region_writer.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "hostapi/polygon_core.h"
#include "hostapi/text_output.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "roadnet/lib_object.h"
#include "roadnet/route_buffers.h"
#include "utility/asc_records.h"
#include "utility/fields.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace kvr::analyses {

namespace {

// Marks an unreached node and is the starting value of every stored cost. Raised compares
// unsigned, so a read at or above it, or a negative one, counts as unreached.
constexpr int32_t kUnreached = 0x40000000;
// Packs field 1 above field 2 in one double node code. For example, field 1 = 13 and field 2 =
// 4567 give 13 x 10^12 + 4567.
constexpr double kPrefFactor = 10000.0 * 10000.0 * 10000.0;

void ShowCursor(uintptr_t id) { plat::SetCursor(plat::LoadCursor(nullptr, id)); }

// Drops the held result and unloads the network with the last run's kind.
void Drop(DivMapState &s) {
    s.done = false;
    s.centres.clear();
    s.centres.shrink_to_fit();
    s.nodes.clear();
    s.nodes.shrink_to_fit();
    s.owner.clear();
    s.owner.shrink_to_fit();
    // The unload is chosen by the stored trf, which is why DmExecuteCalc calls Drop before it
    // stores the new run's kind.
    if (s.trf != 0) {
        KVR_DDIJ_UnloadRoadNetworksTrf();
    } else {
        KVR_DDIJ_UnloadRoadNetworks();
    }
}

// Field n of a centre line as text (at most 1023 bytes).
std::string Field(const char *record, int32_t n) {
    char out[weq::kBuilderFieldOutputSize] = {};
    weq::GetSeparateData(n, static_cast<int32_t>(std::strlen(record)), record, out);
    return out;
}

// One centre line; false at the end of the file or for a line the reader cannot hold.
bool ReadCenter(HANDLE file, DivMapCenter *centre) {
    // Zeroed first, so the id bytes the copy leaves alone and the reserved field are 0 even when
    // the read fails.
    std::memset(centre, 0, sizeof *centre);
    char record[1024];
    if (weq::ReadAscRecord(file, record, sizeof record) != weq::RecordRead::Record) return false;
    // The limit of sizeof id - 1 leaves the zeroed last byte as the terminator.
    CopyCut(centre->id, Field(record, 0).c_str(), sizeof centre->id - 1);
    const double pref = std::strtod(Field(record, 1).c_str(), nullptr);
    const double id = std::strtod(Field(record, 2).c_str(), nullptr);
    centre->nodeCode = pref * kPrefFactor + id;
    centre->range = static_cast<float>(std::strtod(Field(record, 3).c_str(), nullptr));
    centre->power = std::strtod(Field(record, 4).c_str(), nullptr);
    return true;
}

// The run's cost and range choices, handed to DivideMapMain as its data pointer.
struct DivideJob {
    int32_t by_distance;
    int32_t range_is_distance;
};

// The search of one centre, as the network, the cost and the range choose it.
int32_t SearchCentre(const DivMapState &s, const DivMapCenter &c, const DivideJob &job) {
    // On the traffic-rule network the search is unlimited (-1.0), so any range is applied only
    // afterwards, in TakeNodesBy.
    const auto flags = static_cast<uint32_t>(s.searchFlags);
    if (s.trf != 0)
        return job.by_distance != 0 ? KVR_DDIJ_CalcRouteDistTrf(c.nodeCode, -1.0, flags)
                                    : KVR_DDIJ_CalcRouteTrf(c.nodeCode, -1.0, flags);
    // Float range times an int: formed in single precision, then cut.
    if (job.by_distance != 0) {
        // A range limits the search only when its unit matches the cost. A distance search with km
        // ranges uses range x 1000, so 2.5 gives 2500. A time search with minute ranges uses range
        // x 600, so 1.5 gives 900. Otherwise the full search runs and TakeNodesBy applies the
        // range.
        if (c.range > 0.0f && job.range_is_distance != 0)
            return KVR_DDIJ_CalcFullRouteDistEx(c.nodeCode, static_cast<uint32_t>(c.range * 1000), flags);
        return KVR_DDIJ_CalcFullRouteDist(c.nodeCode, flags);
    }
    if (c.range > 0.0f && job.range_is_distance == 0)
        return KVR_DDIJ_CalcFullRouteExDSec(c.nodeCode, static_cast<uint32_t>(c.range * 600), flags);
    return KVR_DDIJ_CalcFullRoute(c.nodeCode, flags);
}

// Returns 0 when either progress call returns 0, which every caller treats as a stop. The bar
// shows c of count centres as done.
int32_t Report(const std::string &text, int32_t c, int32_t count) {
    if (weq::ProgressMessage(text.c_str()) == 0) return 0;
    return weq::ProcessBar(static_cast<float>(c) / static_cast<float>(count));
}

// An unreached value is raised by one, so that it never beats the initial one.
int32_t Raised(int32_t v) { return static_cast<uint32_t>(v) >= kUnreached ? kUnreached + 1 : v; }

// Gives centre c every node it wins: its cost not above the stored one (so a tie
// goes to the later centre) and, with a range, its limited value within it.
// `time_at` and `dist_at` read a node's time and distance from the centre's search.
template <class TimeAt, class DistAt>
void TakeNodesBy(DivMapState &s, int32_t c, int32_t n, const DivideJob &job, TimeAt time_at, DistAt dist_at) {
    const DivMapCenter &centre = s.centres[static_cast<size_t>(c)];
    const bool limited = centre.range > 0.0f;
    // The limit in the range's own unit: metres (km x 1000) for distance ranges, otherwise tenths
    // of a second (minutes x 600).
    const int64_t limit = !limited ? 0
                          : job.range_is_distance != 0 ? static_cast<int64_t>(centre.range * 1000)
                                                       : static_cast<int64_t>(centre.range * 600);
    const bool by_distance = job.by_distance != 0;
    // When the range shares the cost's unit, the cost already read is reused. Otherwise the other
    // measure is read only for nodes that passed the cost test.
    const bool limit_is_cost = (job.range_is_distance != 0) == by_distance;
    DivMapNodeResult *nodes = s.nodes.data();
    int32_t *owner = s.owner.data();
    for (int32_t i = 0; i < n; ++i) {
        // The node's cost first: a node this centre cannot take costs no other read.
        const int32_t cost = Raised(by_distance ? dist_at(i) : time_at(i));
        DivMapNodeResult &node = nodes[i];
        // Stored costs start at kUnreached, and an unreached read becomes kUnreached + 1, so it
        // never displaces the start value or an earlier owner. An equal cost passes this test:
        // with 1200 stored and 1200 read, the later centre takes the node.
        if (cost > (by_distance ? node.distance : node.time)) continue;
        if (limited) {
            const int32_t value = limit_is_cost ? cost : Raised(job.range_is_distance != 0 ? dist_at(i) : time_at(i));
            if (value > limit) continue;
        }
        // The measure that is not the cost is stored too, raised the same way, so a node won on
        // distance but with no time reads kUnreached + 1 as its time.
        const int32_t other = Raised(by_distance ? time_at(i) : dist_at(i));
        node.time = by_distance ? other : cost;
        node.distance = by_distance ? cost : other;
        // Copies all 16 id bytes, which ReadCenter leaves NUL-terminated.
        std::memcpy(node.centreId, centre.id, sizeof node.centreId);
        // Records the centre's index, not its id. OutputPolygon gathers regions by this index.
        owner[i] = c;
    }
}

void TakeNodes(DivMapState &s, int32_t c, int32_t n, const DivideJob &job) {
    // After an ordinary search the getters answer from the route buffers (a node
    // past them reads as unreached): read them in place, one pass.
    const LibObject *object = KVR_DDIJ_GetDijHandle();
    if (s.trf == 0 && HasSearchBuffers(object)) {
        const CalcBuffer *records = object->lpCalcBuffer;
        const uint32_t *distance = object->lpCalcDistance;
        // Only the first lnCalcNode entries exist. With n = 1000 and 800 buffered nodes, nodes 800
        // to 999 read as unreached.
        const int32_t readable = std::min(n, object->lnCalcNode);
        TakeNodesBy(
            s, c, n, job, [&](int32_t i) { return i < readable ? records[i].cost : kUnreached; },
            [&](int32_t i) { return i < readable ? static_cast<int32_t>(distance[i]) : kUnreached; });
        return;
    }
    using Getter = int32_t (*)(int32_t);
    Getter time_of = KVR_DDIJ_GetCalcDSecTimeInt, dist_of = KVR_DDIJ_GetCalcDistanceInt;
    // Traffic-rule searches have their own getters for each cost kind. The ordinary getters remain
    // for an ordinary search without buffers.
    if (s.trf != 0 && job.by_distance == 0) {
        time_of = KVR_DDIJ_GetCalcDSecTimeIntTrf;
        dist_of = KVR_DDIJ_GetCalcDistanceIntTrf;
    } else if (s.trf != 0) {
        time_of = KVR_DDIJ_GetCalcDSecTimeIntDistTrf;
        dist_of = KVR_DDIJ_GetCalcDistanceIntDistTrf;
    }
    TakeNodesBy(s, c, n, job, time_of, dist_of);
}

// Modal worker of DmExecuteCalc; data is the DivideJob and the buffer is unused. It returns 0 on a
// failed load, a failed allocation, a stop in the progress window or a failed search, and the
// caller then drops the state.
int32_t DivideMapMain(HWND dialog, void *data, char *) {
    const DivideJob &job = *static_cast<const DivideJob *>(data);
    DivMapState &s = DivMap();
    weq::ProgressMessage("Initializing...");
    weq::ProcessBar(0.0f);
    // The stored network kind decides the load, matching the unload that Drop chooses later.
    const int32_t loaded = s.trf != 0 ? KVR_DDIJ_LoadRoadNetworksTrf() : KVR_DDIJ_LoadRoadNetworks();
    if (loaded == 0) {
        // This box is shown without the usual beep.
        ShowBox(dialog, "計算用道路データがロードできません。", "地図分割", {plat::MB_ICONHAND, false});
        return 0;
    }
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    try {
        // Two spare entries sit past the node count, and readers exclude them by using size - 2.
        // Every node starts unreached, with an empty id and owner -1.
        s.nodes.assign(static_cast<size_t>(n) + 2, DivMapNodeResult{kUnreached, kUnreached, {}});
        s.owner.assign(static_cast<size_t>(n) + 2, -1);
    } catch (const std::bad_alloc &) {
        ErrorBox(dialog, FormatText(512, "Can't allocate the memory for the node buffer ( rec=%ld ) !", long{n}),
                 "Memory Error in DIVMAP_SUB_DivideMapMain");
        return 0;
    }

    const auto count = static_cast<int32_t>(s.centres.size());
    int32_t result = 1;
    for (int32_t c = 0; c < count; ++c) {
        const DivMapCenter &centre = s.centres[static_cast<size_t>(c)];
        if (Report(FormatText(512, "ｾﾝﾀｰﾎﾟｲﾝﾄ[%s] %ld/%ld\r\n計算中...", centre.id, long{c + 1}, long{count}), c,
                   count) == 0)
            return 0;
        // Each search replaces the library's last result, so TakeNodes must read it before the
        // next centre is searched.
        result = SearchCentre(s, centre, job);
        if (result == 0) {
            ErrorBox(dialog,
                     FormatText(512, "ｾﾝﾀｰﾎﾟｲﾝﾄ[%s] %ld/%ld Node=%014.0lf Range=%.1f Power=%lf %s %s", centre.id,
                                long{c + 1}, long{count}, centre.nodeCode, static_cast<double>(centre.range),
                                centre.power, s.trf != 0 ? "TRF1" : "KVR1", s.searchFlags != 0 ? "avoid-TR" : "use-TR"),
                     "計算エラー in DIVMAP_SUB_DivideMapMain");
            return 0;
        }
        if (Report(FormatText(512, "ｾﾝﾀｰﾎﾟｲﾝﾄ[%s] %ld/%ld\r\n集計中...", centre.id, long{c + 1}, long{count}), c,
                   count) == 0)
            return 0;
        TakeNodes(s, c, n, job);
    }
    // The last centre's search result, which is non-zero whenever the loop finished.
    return result;
}

// The node code of the first centre whose id is the text; -1.0 when none.
double CenterNodeCode(const char *id) {
    // strncmp over 16 bytes compares the whole id field. If two centres share an id, the first
    // one's code is returned.
    for (const DivMapCenter &c : DivMap().centres)
        if (std::strncmp(c.id, id, sizeof c.id) == 0) return c.nodeCode;
    return -1.0;
}

// DmOutputPolygonFile's outline level and MIF path, handed to the dialog as its data.
struct OutputJob {
    int32_t level;
    const char *mif;
};

// The outline of one centre's nodes into xy (room for `room` points); false when
// every polygon maker failed.
bool MakeRegion(const std::vector<double> &node_xy, const std::vector<int32_t> &nodes, int32_t level,
                std::vector<double> *xy, int32_t *count) {
    // Refilled before the second polygon maker, so it starts from the node points and not from
    // what the first maker left in xy.
    auto gather = [&]() {
        xy->clear();
        for (const int32_t i : nodes) {
            xy->push_back(node_xy[2 * static_cast<size_t>(i)]);
            xy->push_back(node_xy[2 * static_cast<size_t>(i) + 1]);
        }
        *count = static_cast<int32_t>(nodes.size());
        // The outline may be one point longer than its input.
        xy->resize(xy->size() + 4);
    };
    gather();
    // Three or fewer points are written as they stand. A centre with no nodes gives count 0, which
    // RegionObject writes as an empty object.
    if (*count <= 3) return true;
    // The outline driven by the level is tried first; the plain polygon is used only when that
    // returns 0.
    if (PLGN_CalcSuperPolygon(count, xy->data(), level) != 0) return true;
    gather();
    return PLGN_CalcPolygon(count, xy->data()) != 0;
}

int32_t OutputPolygon(HWND dialog, void *data, char *) {
    const OutputJob &job = *static_cast<const OutputJob *>(data);
    const DivMapState &s = DivMap();
    weq::ProgressMessage("initializing...");
    weq::ProcessBar(0.0f);
    char road_def[260] = {};
    // The road definition file supplies the MIF header lines, and the four division columns are
    // added to them.
    KVR_ADMN_GetRoadDefFileName(road_def);
    char mid_path[260] = {};
    // The MID path is derived from the MIF path.
    weq::MifToMid(job.mif, mid_path);
    host::TextOutput mif, mid;
    if (!mif.Create(job.mif) || !mid.Create(mid_path)) {
        ErrorBox(dialog, FormatText(512, "Can't create the Mif/Mid file (%s,%s) !", job.mif, mid_path),
                 "File Error in DIVMAP_SUB_OutputPolyogn");
        return 0;
    }
    // What was written stays when the output stops.
    auto stop = [&]() {
        mif.Close();
        mid.Close();
        return 0;
    };
    if (!mif.Write(host::MifHeader(host::ReadMifHeaderLines(road_def),
                                   {"  センターＩＤ Char(15)", "  都道府県コード Char(2)", "  道路点ＩＤ Integer",
                                    "  最大レンジ Decimal(7, 2)"})))
        return stop();

    // Every node's place, and the nodes of each centre in node order, in one pass.
    const auto n = static_cast<int32_t>(s.nodes.size() >= 2 ? s.nodes.size() - 2 : 0);
    const auto count = static_cast<int32_t>(s.centres.size());
    std::vector<double> node_xy;
    std::vector<std::vector<int32_t>> regions;
    try {
        node_xy.resize(static_cast<size_t>(n) * 2);
        regions.resize(static_cast<size_t>(count));
        std::vector<int32_t> sizes(static_cast<size_t>(count), 0);
        // Counting first lets each region reserve exactly, so the pushes below do not reallocate.
        for (int32_t i = 0; i < n; ++i)
            if (s.owner[static_cast<size_t>(i)] >= 0) ++sizes[static_cast<size_t>(s.owner[static_cast<size_t>(i)])];
        for (int32_t c = 0; c < count; ++c) regions[static_cast<size_t>(c)].reserve(static_cast<size_t>(sizes[static_cast<size_t>(c)]));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t owner = s.owner[static_cast<size_t>(i)];
            if (owner < 0) continue;
            regions[static_cast<size_t>(owner)].push_back(i);
            // Only owned nodes get coordinates. Unowned entries stay 0 and are never read, since
            // no region lists them.
            node_xy[2 * static_cast<size_t>(i)] = KVR_DDIJ_GetNodeXInt(i);
            node_xy[2 * static_cast<size_t>(i) + 1] = KVR_DDIJ_GetNodeYInt(i);
        }
    } catch (const std::bad_alloc &) {
        // Unlike the other boxes here, this one is owned by the foreground window instead of the
        // dialog.
        ShowBox(plat::GetForegroundWindow(), "Can't allocate the memory for the internal buffer !",
                "Memory Error in DIVMAP_SUB_OutputPolygon", {plat::MB_ICONHAND});
        return stop();
    }

    std::vector<double> xy;
    for (int32_t c = 0; c < count; ++c) {
        const DivMapCenter &centre = s.centres[static_cast<size_t>(c)];
        if (weq::ProgressMessage(FormatText(1024, "ｾﾝﾀｰﾎﾟｲﾝﾄ[%s] %ld/%ld...", centre.id, long{c + 1}, long{count}).c_str()) ==
                0 ||
            weq::ProcessBar(static_cast<float>(c) / static_cast<float>(count)) == 0)
            return stop();
        int32_t points = 0;
        if (!MakeRegion(node_xy, regions[static_cast<size_t>(c)], job.level, &xy, &points)) {
            ErrorBox(dialog, FormatText(1024, "Polygon Creation Filure at %ld/%ld Center[] !", long{c + 1}, long{count}),
                     "Internal Error in DIVMAP_SUB_OutputPolygon");
            return stop();
        }
        // Splits the node code back into its two fields: 13 x 10^12 + 4567 gives pref 13 and id
        // 4567.
        const auto pref = static_cast<long>(centre.nodeCode / kPrefFactor);
        const auto id = static_cast<long>(centre.nodeCode - static_cast<double>(pref) * kPrefFactor);
        // The colour steps with c + 1 of count. Each MIF object pairs with one MID row in centre
        // order, so both writes must succeed together.
        const bool ok = mif.Write(RegionObject(xy.data(), points, RampPenBrush(host::MIF_GetRampColor(c + 1, count)))) &&
                        mid.Write(FormatText(1024, "\"%s\",\"%02ld\",%ld,%.2f\r\n", centre.id, pref, id,
                                             static_cast<double>(centre.range)));
        if (!ok) return stop();
    }
    // The close results decide the outcome, so a failed close reports 0.
    return mif.Close() && mid.Close() ? 1 : 0;
}

// Disables the owner's windows for the life of a dialog.
class OwnedWindowsDisabled {
public:
    // Disables the windows on construction and re-enables them when the object leaves scope, on
    // every return path.
    explicit OwnedWindowsDisabled(HWND owner) : owner_(owner) { weq::DisableOwnedWindows(owner_); }
    ~OwnedWindowsDisabled() { weq::EnableOwnedWindows(owner_); }
    OwnedWindowsDisabled(const OwnedWindowsDisabled &) = delete;
    OwnedWindowsDisabled &operator=(const OwnedWindowsDisabled &) = delete;

private:
    HWND owner_;
};

}  // namespace

DivMapState &DivMap() {
    static DivMapState *state = new DivMapState;  // process-wide, never destroyed
    return *state;
}

int32_t DmExecuteCalc(HWND hwnd, const char *centre_file, int32_t trf, int32_t search_flags, int32_t by_distance,
                      int32_t range_is_distance, int32_t use_range) {
    const HWND owner = OwnerOrForeground(hwnd);
    DivMapState &s = DivMap();
    ShowCursor(plat::IDC_WAIT);
    // Dropping first releases the previous result and unloads the network using the previous run's
    // trf.
    Drop(s);
    s.trf = trf;
    s.searchFlags = search_flags;
    auto fail = [&]() {
        Drop(s);
        ShowCursor(plat::IDC_ARROW);
        return 0;
    };
    // A null file gets count -1 and is reported through the empty-file box, with an empty path.
    const char *path = centre_file != nullptr ? centre_file : "";
    const int32_t count = centre_file != nullptr ? weq::CountAscRecord(centre_file) : -1;
    if (count < 1) {
        ErrorBox(owner, FormatText(512, "The center point file is empty (%s) !", path), "File Error in DIVMAP_ExecuteCalc");
        return fail();
    }
    try {
        // Two spare entries beyond count, so the count push_back calls below never need to grow
        // the buffer.
        s.centres.reserve(static_cast<size_t>(count) + 2);
    } catch (const std::bad_alloc &) {
        ErrorBox(owner, FormatText(512, "Can't allocate the center buffer! Num=%ld", long{count}),
                 "Memory Error in DIVMAP_ExecuteCalc");
        return fail();
    }
    {
        weq::File file;
        // A failed open skips the loop and is reported at record 0.
        bool read = file.Open(path, weq::File::kRead);
        for (int32_t c = 0; read && c < count; ++c) {
            DivMapCenter centre;
            if (!ReadCenter(file.Handle(), &centre)) {
                ErrorBox(owner, FormatText(512, "Can't read the center point file (%s), at %ld !", path, long{c}),
                         "File Error in DIVMAP_ExecuteCalc");
                return fail();
            }
            // Without use_range every centre is unlimited. power is set to 1.0 whatever the file
            // held.
            if (use_range == 0) centre.range = 0.0f;
            centre.reserved = 0;
            centre.power = 1.0;
            s.centres.push_back(centre);
        }
        if (!read) {
            ErrorBox(owner, FormatText(512, "Can't read the center point file (%s), at %ld !", path, 0L),
                     "File Error in DIVMAP_ExecuteCalc");
            return fail();
        }
    }
    DivideJob job{by_distance, range_is_distance};
    int32_t result;
    {
        OwnedWindowsDisabled disabled(owner);
        // DivideMapMain gets &job as data and no buffer. The owned windows are re-enabled when the
        // block ends, before the result is handled.
        result = weq::OpenModal(owner, "地図分割計算", 1, DivideMapMain, &job, nullptr);
    }
    // Any 0 from the worker, including a stop, discards every partial result and unloads the
    // network.
    if (result == 0) return fail();
    s.done = true;
    ShowCursor(plat::IDC_ARROW);
    return result;
}

int32_t DmIsCalcDone() {
    const DivMapState &s = DivMap();
    // Needs both the done flag and at least one centre.
    return s.done && !s.centres.empty() ? 1 : 0;
}

int32_t DmGetNodeResult(int16_t pref, int32_t id, char *centre_id, int32_t *time, int32_t *distance) {
    const DivMapState &s = DivMap();
    if (!s.done || s.nodes.empty() || centre_id == nullptr || time == nullptr || distance == nullptr) return 0;
    // Maps the external pair to an internal node number. Negative numbers, numbers past the nodes
    // and the two spare entries all answer 0.
    const int32_t node = KVR_DDIJ_GetInternalNodeCode(host::PairToCode(pref, id));
    if (node < 0 || static_cast<size_t>(node) >= s.nodes.size() - 2) return 0;
    const DivMapNodeResult &r = s.nodes[static_cast<size_t>(node)];
    // Writes 16 bytes, so the caller's centre_id buffer must hold at least 16.
    std::memcpy(centre_id, r.centreId, sizeof r.centreId);
    *time = r.time;
    *distance = r.distance;
    return 1;
}

int32_t DmGetNodeResultEx(int16_t pref, int32_t id, char *centre_id, int32_t *time, int32_t *distance,
                          int16_t *centre_pref, int32_t *centre_node_id) {
    if (DmGetNodeResult(pref, id, centre_id, time, distance) == 0) return 0;
    if (centre_pref != nullptr && centre_node_id != nullptr) {
        // The 17-byte copy guarantees a terminator even when the 16 bytes hold none.
        char text[17] = {};
        std::memcpy(text, centre_id, 16);
        const double code = CenterNodeCode(text);
        // An id that no centre has, such as an unowned node's empty id when no centre has an empty
        // id, gives 0 and 0.
        if (code < 0.0) {
            *centre_pref = 0;
            *centre_node_id = 0;
        } else {
            const auto p = static_cast<long>(code / kPrefFactor);
            *centre_pref = static_cast<int16_t>(p);
            *centre_node_id = static_cast<int32_t>(static_cast<long>(code - static_cast<double>(p) * kPrefFactor));
        }
    }
    return 1;
}

int32_t DmOutputPolygonFile(HWND hwnd, int32_t level, const char *mif_path) {
    const DivMapState &s = DivMap();
    // Needs a successful run. The dialog runs OutputPolygon with &job while the owner's windows
    // are disabled.
    if (!s.done || s.centres.empty() || s.nodes.empty() || mif_path == nullptr) return 0;
    const HWND owner = OwnerOrForeground(hwnd);
    OutputJob job{level, mif_path};
    OwnedWindowsDisabled disabled(owner);
    return weq::OpenModal(owner, "ポリゴン作成", 1, OutputPolygon, &job, nullptr);
}

int32_t DmEndCalc() {
    // Releases the result and unloads the network, after which DmIsCalcDone and the queries report
    // 0.
    Drop(DivMap());
    DivMap().centres.clear();
    return 1;
}

}  // namespace kvr::analyses
