/*
 * Finds one road-network node as the optimal point for a set of user points and writes the
 * results. ReadUsers fills the user array from the input point table, and SelectOptPoint loads the
 * network. For each user it runs a search that adds the user's weighted cost into every candidate
 * node's NodeScore, picks the node, then runs one search from that node to fill each user's
 * result. OutputOptPoint and OutputUserData then write the point, region, optional node rows and
 * per-user rows. All steps share the OptPntParam block, and CalcOptPointMain must call them in
 * that order, each reading what the one before left there.
 */
#include "analyses/opt_point.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "analyses/opt_tables.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "hostapi/text_output.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/number_text.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr::anl {
namespace {

constexpr char kCaption[] = "最適拠点立地計算";
constexpr char kSection[] = "OPTPNT_SYSTEM";
// Costs at or above this are taken as not reached; comparisons cast to uint32_t, so a negative
// cost such as -1 (4294967295 unsigned) also counts as not reached.
constexpr int32_t kUnreached = 0x40000000;
// A node code packs prefecture and id as pref * 1e12 + id, so PrefOf/IdOf split 13000000000002
// into 13 and 2.
constexpr double kPrefFactor = 1e12;
// Converts a difference in degrees into metres in CentreLength.
constexpr double kMetresPerDegree = 111319.0;

// One per input row: code, weight and place come from ReadUsers; reached, time, dist and tonKm are
// set by the forward search in SelectOptPoint.
struct OptPntUser {
    double code;
    double weight;
    double x, y;
    uint8_t reached;
    int32_t time, dist;
    double tonKm;
};

// Per node: how many users reached it and their summed weighted cost.
struct NodeScore {
    int32_t users;
    double sum;
};

void SetWorkDirFromSettings() { KVR_ADMN_SetWorkDir(IniText("SYSTEM", "ROADNETWORK", "").c_str()); }

// Only an ini value of exactly 1 turns a flag on; any other value gives 0. The four column numbers
// come back in the order the switches are passed.
void ReadSettings(OptPntParam &p) {
    p.kind = kOptPntKind;
    SetWorkDirFromSettings();
    p.notCalcHighway = IniInt("OPERATION", "NOTCALCHIGHWAY", 0) == 1 ? 1 : 0;
    p.calcByTime = IniInt("OPERATION", "CALCID", 1) == 1 ? 1 : 0;
    p.tonKmType = IniInt(kSection, "TONKMTYPE", 1);
    const std::vector<int32_t> cols =
        analyses::ColumnFields(2, {IniSwitch(kSection, "USERWEIGHTCOL"), IniSwitch(kSection, "USERTIMECOL"),
                                   IniSwitch(kSection, "USERDISTCOL"), IniSwitch(kSection, "USERTONKMCOL")});
    p.weightCol = cols[0];
    p.timeCol = cols[1];
    p.distCol = cols[2];
    p.tonKmCol = cols[3];
    p.allNodes = IniInt(kSection, "OUTPUTALLNODES", 0) == 1 ? 1 : 0;
}

// The network for one step: loaded (the progress showing `message`) when made,
// unloaded on every way out; Loaded() says whether it is there, else the batch
// message says it could not be loaded.
class StepNetwork {
public:
    // Progress text and bar are reset and the flags cleared before the load; Loaded must be
    // checked after construction.
    explicit StepNetwork(const char *message) {
        weq::ProgressMessage(message);
        weq::ProcessBar(0.0f);
        host::ClearNetworkFlags();
        KVR_DDIJ_LoadRoadNetworksEx(host::LoadFlags(host::MemorySetting(), false));
    }
    ~StepNetwork() {
        KVR_DDIJ_UnloadRoadNetworksEx();
        host::ClearNetworkFlags();
    }
    StepNetwork(const StepNetwork &) = delete;
    StepNetwork &operator=(const StepNetwork &) = delete;
    bool Loaded(OptPntParam &p) const {
        if (KVR_DDIJ_GetNodeNumber() > 0) return true;
        analyses::SetBatchMessage(p.szMessage, "Can't load the road networks.");
        return false;
    }
};

// Both the message and the bar are updated on every call before deciding; a zero from either
// counts as a cancel.
bool Cancelled(const std::string &text, float bar) {
    const bool on = weq::ProgressMessage(text.c_str()) != 0;
    return weq::ProcessBar(bar) == 0 || !on;
}

int32_t PrefOf(double code) { return static_cast<int32_t>(std::trunc(code / kPrefFactor)); }
int32_t IdOf(double code) { return static_cast<int32_t>(std::trunc(code - PrefOf(code) * kPrefFactor)); }

// Column types are 0 for columns not set. p.nUsers is written only after every row has been read,
// so a failure leaves it unchanged.
bool ReadUsers(OptPntParam &p, const std::string &mif, weq::PageArray<OptPntUser> *users) {
    auto type = [&](int32_t col) { return col != 0 ? host::MIF_GetColumnType(mif.c_str(), col) : 0; };
    p.weightType = type(p.weightCol);
    p.timeType = type(p.timeCol);
    p.distType = type(p.distCol);
    p.tonKmType_ = type(p.tonKmCol);
    host::LogLine(Format("COLs : weight=%d,%d  time=%d,%d  dist=%d,%d  tonkm=%d,%d", p.weightCol, p.weightType, p.timeCol,
                         p.timeType, p.distCol, p.distType, p.tonKmCol, p.tonKmType_));
    PointTable table;
    std::string mid;
    if (!OpenPointTable(p.szMessage, mif, &table, &mid)) return false;
    const auto count = static_cast<int32_t>(table.rows.size());
    // Two spare entries; an empty table still allocates 2 and gives nUsers 0.
    if (!users->Allocate(static_cast<uint64_t>(count) + 2)) {
        analyses::SetBatchMessage(p.szMessage, "Can't allocate the memory for the user data : rec=%d", count);
        return false;
    }
    for (int32_t u = 0; u < count; ++u) {
        const std::string &record = table.rows[u];
        // Only a row too short for a field stops; a field that is there but empty reads 0.
        const char *missing = nullptr;
        if (!host::HasMidField(record, 0)) missing = "都道府県コード";
        else if (!host::HasMidField(record, 1)) missing = "道路点ＩＤ";
        else if (p.weightCol != 0 && !host::HasMidField(record, p.weightCol)) missing = "荷量";
        if (missing != nullptr) {
            analyses::SetBatchMessage(p.szMessage, "Can't get the column value : %s : rec=%d", missing, u);
            return false;
        }
        OptPntUser &user = (*users)[u];
        user.code = host::MidNodeCode(record, 0, 1);
        // Without a weight column every user weighs 1.0; an empty weight cell reads as 0 through
        // atof.
        user.weight = p.weightCol != 0 ? std::atof(host::MidField(record, p.weightCol).c_str()) : 1.0;
        if (!NextTablePoint(p.szMessage, table, u, &user.x, &user.y)) return false;
    }
    p.nUsers = count;
    return true;
}

// Flat-earth distance in metres, with longitude scaled by the cosine of the centre's latitude.
// Example: centre (139, 35) and point (139.01, 35) give dx = 0.01 * 0.8192 * 111319 ≈ 912 m. An
// unset centre or a point at (0, 0) gives 0.
double CentreLength(const OptPntParam &p, double x, double y) {
    if ((p.centreX == 0.0 && p.centreY == 0.0) || (x == 0.0 && y == 0.0)) return 0.0;
    const double dy = (p.centreY - y) * kMetresPerDegree;
    const double dx = (p.centreX - x) * std::cos(p.centreY * M_PI / 180.0) * kMetresPerDegree;
    return std::sqrt(dx * dx + dy * dy);
}

// The reverse searches, the choice and the forward search. The network is loaded
// here and unloaded on every way out.
bool SelectOptPoint(OptPntParam &p, OptPntUser *users, weq::PageArray<NodeScore> *scores) {
    const StepNetwork network("Loading Road Networks...");
    if (!network.Loaded(p)) return false;
    p.nNodes = KVR_DDIJ_GetNodeNumber();
    if (!scores->Allocate(static_cast<uint64_t>(p.nNodes) + 2)) {
        analyses::SetBatchMessage(p.szMessage, "Can't allocate the node point buffer : number of nodes = %d", p.nNodes);
        return false;
    }
    // The road flags do not change between users: read once.
    std::vector<uint8_t> candidate(static_cast<size_t>(p.nNodes));
    for (int32_t n = 0; n < p.nNodes; ++n) candidate[n] = KVR_DDIJ_GetNodeRoadFlagInt(n) == 0 ? 1 : 0;
    // The per-user searches always carry 0x1000 and add 0x01 when highways are avoided; the
    // forward search below uses 0x01 alone.
    const uint32_t flags = (p.notCalcHighway != 0 ? 0x01u : 0u) | 0x1000u;
    for (int32_t u = 0; u < p.nUsers; ++u) {
        if (Cancelled(Format("Calculating Route...\r\n%d / %d", u + 1, p.nUsers),
                      static_cast<float>(u) / static_cast<float>(p.nUsers))) {
            analyses::SetBatchMessage(p.szMessage, "Terminated by user");
            return false;
        }
        const int32_t found = p.calcByTime != 0 ? KVR_DDIJ_CalcFullRoute(users[u].code, flags)
                                                : KVR_DDIJ_CalcFullRouteDist(users[u].code, flags);
        // A user whose search finds nothing adds to no node.
        if (found == 0) continue;
        const double weight = users[u].weight;
        for (int32_t n = 0; n < p.nNodes; ++n) {
            if (!candidate[n]) continue;
            // The cost follows tonKmType, not calcByTime, so the search key and the summed cost
            // may differ. Example: weight 2 and time 3000 add 2 * 3000 / 600 = 10.
            const int32_t cost = p.tonKmType == 1 ? KVR_DDIJ_GetCalcDSecTimeInt(n) : KVR_DDIJ_GetCalcDistanceInt(n);
            if (static_cast<uint32_t>(cost) >= static_cast<uint32_t>(kUnreached)) continue;
            NodeScore &score = (*scores)[n];
            score.users += 1;
            score.sum += p.tonKmType == 1 ? weight * cost / 600.0 : weight * cost / 1000.0;
        }
    }
    if (Cancelled("checking and selecting\r\nthe optimum point", 1.0f)) {
        analyses::SetBatchMessage(p.szMessage, "Terminated by user");
        return false;
    }
    // Results are reset first so a failed selection leaves chosen -1 and nodeCode -1. totalTonKm
    // and centreLength start at DBL_MAX as minimum sentinels.
    p.userCtr = 0;
    p.nodeCode = -1.0;
    p.chosen = -1;
    p.nodeX = p.nodeY = 0.0;
    p.totalWeight = 0.0;
    p.totalTonKm = DBL_MAX;
    p.centreLength = DBL_MAX;
    int32_t most = 0;
    // most stays 0 when no candidate was reached by any user; chosen then stays -1 and the
    // selection error below is reported.
    for (int32_t n = 0; n < p.nNodes; ++n) most = std::max(most, (*scores)[n].users);
    if (most > 0) {
        // The strict < keeps the lowest-numbered node among equal least sums.
        for (int32_t n = 0; n < p.nNodes; ++n)
            if ((*scores)[n].users == most && (*scores)[n].sum < p.totalTonKm) {
                p.totalTonKm = (*scores)[n].sum;
                p.chosen = n;
            }
        int32_t placed = 0;
        double sx = 0.0, sy = 0.0;
        // The centre averages every placed user, reached or not; users at (0, 0) are skipped.
        for (int32_t u = 0; u < p.nUsers; ++u) {
            if (users[u].x == 0.0 && users[u].y == 0.0) continue;
            sx += users[u].x;
            sy += users[u].y;
            ++placed;
        }
        p.centreX = placed > 0 ? sx / placed : 0.0;
        p.centreY = placed > 0 ? sy / placed : 0.0;
        int32_t same = 0;
        // Only nodes with exactly the same sum tie. The first tied node is always taken against
        // DBL_MAX, and a later one replaces it only when strictly nearer. If every length is 0,
        // the lowest number wins.
        for (int32_t n = 0; n < p.nNodes; ++n) {
            if ((*scores)[n].users != most || (*scores)[n].sum != p.totalTonKm) continue;
            ++same;
            const double length = CentreLength(p, KVR_DDIJ_GetNodeXInt(n), KVR_DDIJ_GetNodeYInt(n));
            if (length < p.centreLength) {
                p.centreLength = length;
                p.chosen = n;
            }
        }
        if (p.chosen >= 0)
            host::LogLine(Format("Select END : Node=%d, %014.0lf, TotalTonKm=%lf, Length=%lf, SameCtr=%d, "
                                 "UserCenter=%.6lf,%.6lf, UserCtr=%d",
                                 p.chosen, KVR_DDIJ_GetRealNodeCode(p.chosen), p.totalTonKm, p.centreLength, same,
                                 p.centreX, p.centreY, most));
    }
    if (p.chosen < 0) {
        analyses::SetBatchMessage(p.szMessage, "Result Selection ERROR : MaxUserCtr=%d, NodeCode=%d, TotalTonKm=%lf", most,
                                  p.chosen, p.totalTonKm);
        return false;
    }
    // Users reaching the chosen node in the first phase; it is recounted from the forward search
    // below.
    p.userCtr = most;
    p.nodeCode = KVR_DDIJ_GetRealNodeCode(p.chosen);
    p.nodeX = KVR_DDIJ_GetNodeXInt(p.chosen);
    p.nodeY = KVR_DDIJ_GetNodeYInt(p.chosen);

    // The forward search from the chosen node gives each user's result.
    const uint32_t forward = p.notCalcHighway != 0 ? 0x01u : 0u;
    const int32_t found =
        p.calcByTime != 0 ? KVR_DDIJ_CalcFullRoute(p.nodeCode, forward) : KVR_DDIJ_CalcFullRouteDist(p.nodeCode, forward);
    if (found == 0) {
        analyses::SetBatchMessage(p.szMessage, "Re-calculation ERROR : Nodee=%d %014.0lf, TotalTonKm=%lf, UserCtr=%d",
                                  p.chosen, p.nodeCode, p.totalTonKm, p.userCtr);
        return false;
    }
    // The totals are rebuilt from the forward search; totalTonKm no longer holds the selection
    // sum.
    p.userCtr = 0;
    p.totalWeight = 0.0;
    p.totalTonKm = 0.0;
    for (int32_t u = 0; u < p.nUsers; ++u) {
        OptPntUser &user = users[u];
        user.reached = 0;
        user.time = user.dist = 0;
        user.tonKm = 0.0;
        // Looked up by the user's real code, not an internal node number.
        const int32_t t = KVR_DDIJ_GetCalcDSecTime(user.code), d = KVR_DDIJ_GetCalcDistance(user.code);
        // Reachability follows the same measure as the ton-km, time or distance.
        const int32_t key = p.tonKmType == 1 ? t : d;
        if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(kUnreached)) continue;
        user.reached = 1;
        user.time = t;
        user.dist = d;
        user.tonKm = p.tonKmType == 1 ? t * user.weight / 600 : d * user.weight / 1000;
        p.userCtr += 1;
        p.totalWeight += user.weight;
        p.totalTonKm += user.tonKm;
    }
    host::LogLine(Format("Re-calculation END : Node=%d, %014.0lf, TotalTonKm=%lf, UserCtr=%d", p.chosen, p.nodeCode,
                         p.totalTonKm, p.userCtr));
    return true;
}

// NODE_KIND 2 adds a font name, style and angle; kind 3 uses a custom name with colour, size and
// style; any other kind gives the three-number clause.
std::string SymbolClause() {
    const int32_t kind = IniInt(kSection, "NODE_KIND", 1);
    const int32_t shape = IniInt(kSection, "NODE_SHAPE", 1), colour = IniInt(kSection, "NODE_COLOR", 1),
                  size = IniInt(kSection, "NODE_SIZE", 1);
    if (kind == 2)
        return Format("Symbol (%d,%d,%d,\"%s\",%d,%d)", shape, colour, size, IniText(kSection, "NODE_FONT_NAME", "").c_str(),
                      IniInt(kSection, "NODE_FONT_STYLE", 0), IniInt(kSection, "NODE_ANGLE", 0));
    if (kind == 3)
        return Format("Symbol (\"%s\",%d,%d,%d)", IniText(kSection, "NODE_CUSTOM_NAME", "").c_str(), colour, size,
                      IniInt(kSection, "NODE_CUSTOM_STYLE", 0));
    return Format("Symbol (%d,%d,%d)", shape, colour, size);
}

// A negative back colour drops it, giving a two-value brush such as Brush (1,1).
std::string RegionStyle() {
    const int32_t back = IniInt(kSection, "BRUSH_BACKCOLOR", 1);
    std::string style = Format("    Pen (%d,%d,%d)\r\n", IniInt(kSection, "PEN_WIDTH", 1), IniInt(kSection, "PEN_PATTERN", 1),
                               IniInt(kSection, "PEN_COLOR", 1));
    if (back < 0)
        return style + Format("    Brush (%d,%d)\r\n", IniInt(kSection, "BRUSH_PATTERN", 1), IniInt(kSection, "BRUSH_FORECOLOR", 1));
    return style + Format("    Brush (%d,%d,%d)\r\n", IniInt(kSection, "BRUSH_PATTERN", 1),
                          IniInt(kSection, "BRUSH_FORECOLOR", 1), back);
}

// The network is loaded again because SelectOptPoint unloaded it. Each node adds an object to body
// and a row to the MID with weight 0.000, so objects and rows stay paired. Returns false on cancel
// or a write error.
bool OutputAllNodes(OptPntParam &p, const NodeScore *scores, host::TextOutput &mid, std::string *body) {
    const StepNetwork network("Loading Road Networks...\r\n( all nodes output )");
    if (!network.Loaded(p)) return false;
    // The smaller count keeps indexing inside the scores buffer, which was sized from p.nNodes.
    const int32_t count = std::min(p.nNodes, KVR_DDIJ_GetNodeNumber());
    bool cancelled = false;
    for (int32_t i = 0; i < count && !cancelled; ++i) {
        // Cancel is polled every 1000 nodes. After a cancel the current node is still written,
        // then the loop ends.
        if (i % 1000 == 0 &&
            Cancelled(Format("Exporting All Nodes ...\r\n%d / %d", i, count), static_cast<float>(i) / static_cast<float>(count))) {
            analyses::SetBatchMessage(p.szMessage, "Teminated by user : at All Nodes Export");
            cancelled = true;  // the current node is finished first
        }
        const double code = KVR_DDIJ_GetRealNodeCode(i), x = KVR_DDIJ_GetNodeXInt(i), y = KVR_DDIJ_GetNodeYInt(i);
        *body += (x == 0.0 && y == 0.0) ? std::string("none\r\n")
                                        : Format("Point %.6lf %.6lf\r\n%s\r\n", x, y, "Symbol (39,12632256,3)");
        if (!mid.Write(Format("%02d,%d,%d,%.3lf,%.6lf\r\n", PrefOf(code), IdOf(code), scores[i].users, 0.0, scores[i].sum))) {
            analyses::SetBatchMessage(p.szMessage, "Can't write the output all nodes MID : rec=%d", i);
            return false;
        }
    }
    return !cancelled;
}

// The header's charset and coordinate system are taken from the road definition file. The MID gets
// the point row, then a region row with zero totals, then optional node rows. The MIF body must
// follow the same order.
bool OutputOptPoint(OptPntParam &p, const OptPntUser *users, const NodeScore *scores) {
    const std::string mif = IniText(kSection, "IMPORTPNTMIF", "");
    char road_def[260] = {};
    KVR_ADMN_GetRoadDefFileName(road_def);
    const host::MifHeaderLines lines = host::ReadMifHeaderLines(road_def);
    if (host::MIF_WriteOptPointHeader(mif.c_str(), lines.charset.c_str(), lines.coordSys.c_str()) != 1) {
        analyses::SetBatchMessage(p.szMessage, "Can't output the mif header : %s", mif.c_str());
        return false;
    }
    char mid_path[260] = {};
    weq::MifToMid(mif.c_str(), mid_path);
    host::TextOutput mid;
    if (!mid.Create(mid_path)) {
        analyses::SetBatchMessage(p.szMessage, "Can't open the output mid file : %s", mid_path);
        return false;
    }
    const int32_t pref = PrefOf(p.nodeCode), id = IdOf(p.nodeCode);
    if (!mid.Write(Format("%02d,%d,%d,%.3lf,%.6lf\r\n", pref, id, p.userCtr, p.totalWeight, p.totalTonKm))) {
        analyses::SetBatchMessage(p.szMessage, "Can't write the output mid ( for point ): %s, at rec=%d", mid_path, 0);
        return false;
    }
    if (!mid.Write(Format("%02d,%d,%d,%.3lf,%.6lf\r\n", pref, id, 0, 0.0, 0.0))) {
        analyses::SetBatchMessage(p.szMessage, "Can't write the output mid ( for polygon ): %s, at rec=%d", mid_path, 1);
        return false;
    }
    // A node at (0, 0) is written as a none object so the row pairing holds.
    std::string body = (p.nodeX == 0.0 && p.nodeY == 0.0) ? std::string("none\r\n")
                                                          : Format("Point %.6lf %.6lf\r\n%s\r\n", p.nodeX, p.nodeY,
                                                                   SymbolClause().c_str());
    // The region of the reached users; users without a place (none objects) stay out.
    std::vector<double> xy;
    for (int32_t u = 0; u < p.nUsers; ++u)
        if (users[u].reached && !(users[u].x == 0.0 && users[u].y == 0.0)) xy.insert(xy.end(), {users[u].x, users[u].y});
    body += RegionText(xy, RegionStyle());
    bool ok = true;
    if (p.allNodes == 1) ok = OutputAllNodes(p, scores, mid, &body);
    // The MID is closed and the MIF body appended even after a failed node export; the node
    // export's message then takes precedence.
    const bool mid_ok = mid.Close();
    const bool mif_ok = AppendText(mif, body);
    if (!ok) return false;
    if (!mid_ok) {
        analyses::SetBatchMessage(p.szMessage, "Can't write the output mid ( for point ): %s, at rec=%d", mid_path, 0);
        return false;
    }
    if (!mif_ok) {
        analyses::SetBatchMessage(p.szMessage, "Can't open the output mif file : %s", mif.c_str());
        return false;
    }
    return true;
}

// Copies the input MIF header with no added columns, then writes one row and one none object per
// user in input order. A column not configured is left out, and an unreached user gets -1 in each
// result column.
bool OutputUserData(OptPntParam &p, const OptPntUser *users) {
    const std::string in_mif = IniText(kSection, "EXPORTUSERMIF", ""), out_mif = IniText(kSection, "IMPORTUSERMIF", "");
    if (host::MIF_CopyHeaderAddColumns(in_mif.c_str(), out_mif.c_str(), 0, "") != 1) {
        analyses::SetBatchMessage(p.szMessage, "Can't copy mif %s to %s", in_mif.c_str(), out_mif.c_str());
        return false;
    }
    char mid_path[260] = {};
    weq::MifToMid(out_mif.c_str(), mid_path);
    host::TextOutput mid;
    if (!mid.Create(mid_path)) {
        analyses::SetBatchMessage(p.szMessage, "Can't open the output mid file : %s", mid_path);
        return false;
    }
    std::string body;
    for (int32_t u = 0; u < p.nUsers; ++u) {
        const OptPntUser &user = users[u];
        std::string row = Format("%02d,%d", PrefOf(user.code), IdOf(user.code));
        // Type 1 keeps the decimals; any other type rounds to a whole number, so time 1800 is
        // written as 3.000 or 3.
        if (p.weightCol != 0) row += Format(p.weightType == 1 ? ",%lf" : ",%.0lf", user.weight);
        if (p.timeCol != 0) row += user.reached ? Format(p.timeType == 1 ? ",%.3lf" : ",%.0lf", user.time / 600.0) : ",-1";
        if (p.distCol != 0) row += user.reached ? Format(p.distType == 1 ? ",%.3lf" : ",%.0lf", user.dist / 1000.0) : ",-1";
        if (p.tonKmCol != 0) row += user.reached ? Format(p.tonKmType_ == 1 ? ",%.6lf" : ",%.0lf", user.tonKm) : ",-1";
        if (!mid.Write(row + "\r\n")) {
            analyses::SetBatchMessage(p.szMessage, "Can't write the mid %s, at rec=%d", mid_path, u);
            return false;
        }
        body += "none\r\n";
    }
    if (!mid.Close()) {
        analyses::SetBatchMessage(p.szMessage, "Can't write the mid %s, at rec=%d", mid_path, p.nUsers);
        return false;
    }
    if (!AppendText(out_mif, body)) {
        analyses::SetBatchMessage(p.szMessage, "Can't write the mif %s, at rec=%d", out_mif.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

// The user count is shown twice, one search per user, beside the network's node count. Commas are
// inserted into the numbers, falling back to the plain text if that returns null. Only Cancel
// returns 0.
int32_t VerifyOptPnt(HWND owner, int32_t users) {
    SetWorkDirFromSettings();
    const int32_t nodes = KVR_ADMN_GetNodeNumber();
    char text[512];
    std::snprintf(text, sizeof text, "最適拠点立地計算を実行します。\r\n\r\n納品先の数 =  %d\r\n距離計算回数 =  %d\r\n道路点の数 =  %d",
                  users, users, nodes);
    if (IniInt(kSection, "OUTPUTALLNODES", 0) == 1) {
        // The note is appended after the existing text, bounded by the space left in the buffer.
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "%s",
                      "\r\n\r\n【ご注意】\r\n　道路点出力オプションがオンになっています。\r\n"
                      "　全道路点の情報が計算結果データに追加されます。\r\n　これには膨大な処理時間を要します。");
    }
    const char *shown = weq::InsertDigitComma(text, static_cast<int32_t>(std::strlen(text)));
    const int answer = plat::MessageBox(owner, shown != nullptr ? shown : text, kCaption,
                                        plat::MB_OKCANCEL | plat::MB_ICONINFORMATION);
    return answer == plat::IDCANCEL ? 0 : 1;
}

// The buffer is the OptPntParam block prepared by ReadSettings. Each step's failure returns 0 with
// its message already in szMessage, and later steps depend on the users, scores and choice left by
// earlier ones.
int32_t CalcOptPointMain(HWND, void *, char *buffer) {
    OptPntParam &p = *reinterpret_cast<OptPntParam *>(buffer);
    ShowStep("Checking Data...", 0.0f);
    weq::PageArray<OptPntUser> users;
    weq::PageArray<NodeScore> scores;
    if (!ReadUsers(p, IniText(kSection, "EXPORTUSERMIF", ""), &users)) return 0;
    if (!SelectOptPoint(p, users.get(), &scores)) return 0;
    ShowStep("Saving Result...", 1.0f);
    if (!OutputOptPoint(p, users.get(), scores.get())) return 0;
    return OutputUserData(p, users.get()) ? 1 : 0;
}

// The batch frame runs ReadSettings on a fresh block, runs CalcOptPointMain under the progress
// dialog, and reports through szMessage; the end text is passed for success.
int32_t CalcOptPnt(HWND owner) {
    return analyses::RunBatchAnalysis<OptPntParam>(owner, kCaption, CalcOptPointMain, &OptPntParam::szMessage,
                                                   [](OptPntParam &p) { ReadSettings(p); }, "KVR_DIS_CalcOptPnt end OK");
}

}  // namespace kvr::anl
