// The default-object API and the object API agree: one table of calls runs once
// through the KVR_* exports on the default object and once through their KVR50_*
// twins on an object of its own, each on its own copy of one generated network;
// results, buffers, written files and log lines must match, the object's address,
// folder and temporary files aside. Without a default object (object creation
// failing) each row gives its failure value and does nothing else.
//
// A new twin needs one line in the table below; a check fails when the built
// library defines a twin that the table does not call.
#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "builder/jobs.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Failure value of the distance and DSec time getters and of the table distance getters. SetUp
// also treats a node as reached only when its DSec time is below this value.
constexpr uint32_t kNotReached = 0x40000000u;
// Failure value of the minute getters (GetCalcTime* and the table time getters by index or
// record), compared as text with what the export returns without a default object.
constexpr int32_t kUnknownMinutes = 1789569;
// Failure value of the node coordinate getters, equal to INT32_MAX as a double.
constexpr double kNoNode = 2147483647.0;
// Failure argument for rows whose export returns nothing: FailureText gives "void" for them
// without reading it, and Show gives "void" for the call, so the two texts match.
constexpr struct NoValue {
} kVoid;

// What a row's call starts from, made through the object functions on the
// object the row runs on.
enum class Start {
    kFolder,  // network and table folders set, nothing loaded
    kLoaded,  // network loaded
    kRouted,  // a one-to-all route by time from kFrom
    kTrf,     // loaded for traffic rules, a traffic-rule route from kFrom to kTo
    kTables,  // network and location tables loaded
};
// Every network loaded here has its toll tables: the fare rows work on real fares.

// Codes and places of the generated network, found once per test.
struct Net {
    double from = 0, to = 0, far = 0;  // node codes
    double unknown = 1.0;              // no node or link has it
    double link = 0;                   // a link code
    double x = 0, y = 0;               // position of `to`, degrees
    int32_t nodes = 0;
};
// Filled by DefaultTwins::SetUp. The row lambdas and Scratch read it when they run, not when
// Rows() builds the table, so CallsEveryDefinedTwin can build the table from names alone while it
// is still all zeros.
Net g_net;

// Everything a call may write into, filled with canaries.
struct Scratch {
    std::string side;  // the side's folder
    // 260 bytes are the caller's buffer; the 40 bytes after them stay canaries, so Dump can tell
    // whether a call wrote past the 260.
    char text[300];
    // Starting value of the in/out counts handed to the list calls; both sides start from the same
    // 16.
    int32_t count = 16;
    // Every slot starts as -7.0, so entries a call leaves alone show up unchanged in Dump on both
    // sides.
    double codes[512];
    double x = -7.0, y = -7.0;
    uint32_t time = 0xDEADBEEF, distance = 0xDEADBEEF;
    int32_t classes[3] = {1, 2, 3};
    // Four x,y corners of a square 0.01 degree around `to`, for the polygon queries.
    double polygon[8];
    NodeInformation node_info;
    LinkInformation link_info;
    FareRecord fare;
    TollFareSummary summary;

    // Every buffer gets a known canary, so two Scratch objects made for the same folder dump the
    // same text; FailureValuesWithoutAnObject relies on this to prove a call wrote nothing. The
    // key fields of node_info and link_info are set after the memset, so the information calls
    // look up a real node and link.
    explicit Scratch(std::string folder) : side(std::move(folder)) {
        std::memset(text, 0x5A, sizeof text);
        for (double &c : codes) c = -7.0;
        std::memset(&node_info, 0x5A, sizeof node_info);
        std::memset(&link_info, 0x5A, sizeof link_info);
        std::memset(&fare, 0x5A, sizeof fare);
        std::memset(&summary, 0x5A, sizeof summary);
        node_info.dNodeCode = g_net.to;
        link_info.dLinkCode = g_net.link;
        const double d = 0.01;
        // Corners in order around the square: lower left, lower right, upper right, upper left (y
        // grows upward).
        const double square[8] = {g_net.x - d, g_net.y - d, g_net.x + d, g_net.y - d,
                                  g_net.x + d, g_net.y + d, g_net.x - d, g_net.y + d};
        std::memcpy(polygon, square, sizeof polygon);
    }
    // Each side has its own copy of the network under its side folder, so one side's writes never
    // reach the other.
    std::string NetFolder() const { return side + "/net"; }
    // The structs are dumped as raw bytes, so any byte a call writes, padding included, changes
    // the text.
    std::string Dump() const {
        std::ostringstream out;
        // The text as a string (names differ in length between the sides), and
        // whether anything was written past the 260 bytes a caller provides.
        const bool past_end = std::string(text + 260, sizeof text - 260) != std::string(sizeof text - 260, 0x5A);
        // strnlen stops at 260, so text left unterminated by a call is not read into the canary
        // tail; that tail is reported only through past_end.
        out << "text=" << std::string(text, strnlen(text, 260)) << " past_end=" << past_end << " count=" << count << " x=" << x << " y=" << y
            << " time=" << time << " distance=" << distance << " codes=";
        for (double c : codes) out << c << ',';
        out << " node=" << std::string(reinterpret_cast<const char *>(&node_info), sizeof node_info);
        out << " link=" << std::string(reinterpret_cast<const char *>(&link_info), sizeof link_info);
        out << " fare=" << std::string(reinterpret_cast<const char *>(&fare), sizeof fare);
        out << " summary=" << std::string(reinterpret_cast<const char *>(&summary), sizeof summary);
        return out.str();
    }
};

template <class T>
std::string ValueText(T value) {
    // %.17g prints a double with enough digits to round-trip it, so results that differ only in
    // the last bit still differ as text.
    if constexpr (std::is_floating_point_v<T>) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return text;
    } else {
        // Integers of any width, unsigned ones included, print through to_string.
        return std::to_string(value);
    }
}

// The result of a call as text ("void" for none).
template <class Call>
std::string Show(Call &&call) {
    using R = decltype(call());
    // A void call is still run for its effects on buffers, files and the log, which Run compares.
    if constexpr (std::is_void_v<R>) {
        call();
        return "void";
    } else {
        return ValueText(call());
    }
}

// Declared only, never defined: it is used inside decltype to read an export's result type from
// its function pointer, so it needs no body.
template <class R, class... A>
R ResultOf(R (*)(A...));

// The failure value is first cast to the export's own result type, so it prints the way the call's
// result would. For example, a row that gives 0 for a double export prints "0", the same text
// %.17g gives for a returned 0.0.
template <class R, class F>
std::string FailureText(F failure) {
    if constexpr (std::is_void_v<R>) {
        return "void";
    } else {
        // For example, kNotReached on an export that returns uint32_t prints "1073741824", the
        // same text a uint32_t result of that value gives.
        return ValueText(static_cast<R>(failure));
    }
}

// One export under test. Both callables return the call's result as text, so the sides compare as
// strings, and so does the result without an object against `failure`.
struct Row {
    const char *name;  // the KVR_ export
    Start setup;
    std::string failure;  // its result without a default object
    std::function<std::string(Scratch &)> through_default;
    // Calls the KVR50_ twin on the object passed in, which Run creates for this side.
    std::function<std::string(Scratch &, LibObject *)> through_object;
};

// A twin called with the same arguments both ways.
#define TWIN(setup, name, failure, ...)                                                                           \
    Row {                                                                                                         \
        "KVR_" #name, setup, FailureText<decltype(ResultOf(&KVR_##name))>(failure),                               \
            [](Scratch &s) { return Show([&] { (void)s; return KVR_##name(__VA_ARGS__); }); },                    \
            [](Scratch &s, LibObject *o) { return Show([&] { (void)s; return KVR50_##name(o __VA_OPT__(, ) __VA_ARGS__); }); } \
    }
// A twin of another name or whose export changes an argument: the two calls given apart.
#define TWIN_AS(setup, name, failure, call, object_call)                                                         \
    Row {                                                                                                        \
        "KVR_" #name, setup, FailureText<decltype(ResultOf(&KVR_##name))>(failure),                              \
            [](Scratch &s) { return Show([&] { (void)s; return call; }); },                                      \
            [](Scratch &s, LibObject *o) { return Show([&] { (void)s; (void)o; return object_call; }); }         \
    }

using S = Start;

// clang-format off
std::vector<Row> Rows() {
    // A new table on each call. The lambdas capture nothing and read g_net and the Scratch only
    // when they run. A name may appear in several rows with different arguments or starting
    // states.
    return {
        // Folders and settings.
        TWIN(S::kFolder, ADMN_SetWorkDir, 0, s.NetFolder().c_str()),
        TWIN(S::kFolder, ADMN_SetWorkDir, 0, (s.side + "/missing").c_str()),
        TWIN(S::kFolder, ADMN_SetWorkDir, 0, nullptr),
        TWIN(S::kFolder, ADMN_GetWorkDir, 0, s.text),
        TWIN(S::kFolder, ADMN_GetWorkDir, 0, nullptr),
        TWIN(S::kFolder, ADMN_SetDijWorkDir, 0, (s.side + "/tables").c_str()),
        TWIN(S::kFolder, ADMN_SetDijWorkDir, 0, ""),
        TWIN(S::kFolder, ADMN_GetDijWorkDir, 0, s.text),
        TWIN(S::kFolder, ADMN_SetLocationFileName, 0, (s.side + "/tables/location.iff").c_str()),
        TWIN(S::kFolder, ADMN_GetLocationFileName, 0, s.text),
        TWIN(S::kFolder, ADMN_GetErrorCode, 0u),
        TWIN(S::kFolder, ADMN_SetErrorCode, kVoid, 7, 9, "one", "two"),
        TWIN(S::kFolder, ADMN_SetErrorCode, kVoid, 0xFFFF, 0, nullptr, nullptr),
        TWIN(S::kFolder, ADMN_SetICWeight, 0, 300u),
        TWIN(S::kFolder, ADMN_GetICWeight, 0),
        TWIN(S::kLoaded, ADMN_GetICWeight, 0),
        TWIN(S::kFolder, ADMN_SetRightTurnWeight, 0, 120u),
        TWIN(S::kFolder, ADMN_GetRightTurnWeight, 0),
        TWIN(S::kFolder, ADMN_GetRoadDefFileName, 0, s.text),
        TWIN(S::kFolder, ADMN_GetRoadDefFileName, 0, nullptr),
        TWIN(S::kFolder, ADMN_GetNodeNumber, 0),
        TWIN(S::kFolder, ADMN_GetLinkNumber, 0),
        TWIN(S::kFolder, ADMN_IsCalcNetworkExist, 0),
        TWIN(S::kFolder, ADMN_IsDijTableExist, 0, "KVR1"),
        TWIN(S::kFolder, ADMN_IsDijTableExist, 0, nullptr),
        TWIN(S::kFolder, ADMN_IsShapeFilesExist, 0),
        TWIN_AS(S::kFolder, ADMN_IsRoadNetworksExist, 0, KVR_ADMN_IsRoadNetworksExist(s.NetFolder().c_str()), KVR50_ADMN_IsRoadNetworksExist(s.NetFolder().c_str())),
        TWIN_AS(S::kFolder, ADMN_IsRoadNetworksExist, 0, KVR_ADMN_IsRoadNetworksExist(nullptr), KVR50_ADMN_IsRoadNetworksExist(nullptr)),

        // Loading.
        TWIN(S::kFolder, DDIJ_LoadRoadNetworks, 0),
        TWIN(S::kFolder, DDIJ_LoadRoadNetworksEx, 0, 0x1800u),
        TWIN(S::kFolder, DDIJ_LoadRoadNetworksTrf, 0),
        TWIN(S::kLoaded, DDIJ_UnloadRoadNetworks, kVoid),
        TWIN(S::kLoaded, DDIJ_UnloadRoadNetworksEx, kVoid),
        TWIN(S::kTrf, DDIJ_UnloadRoadNetworksTrf, kVoid),
        TWIN(S::kFolder, DDIJ_IsRoadNetworksLoaded, 0),
        TWIN(S::kLoaded, DDIJ_IsRoadNetworksLoaded, 0),
        TWIN(S::kFolder, DDIJ_GetCalcMemorySize, 0),
        TWIN(S::kLoaded, DDIJ_GetCalcMemorySize, 0),

        // Calculations.
        TWIN(S::kLoaded, DDIJ_CalcRoute, 0, g_net.from, g_net.to, 0u),
        TWIN(S::kLoaded, DDIJ_CalcRoute, 0, g_net.unknown, g_net.to, 0u),
        TWIN(S::kFolder, DDIJ_CalcRoute, 0, g_net.from, g_net.to, 0u),
        TWIN(S::kLoaded, DDIJ_CalcRouteDist, 0, g_net.from, g_net.far, 0x03u),
        TWIN(S::kTrf, DDIJ_CalcRouteTrf, 0, g_net.from, g_net.far, 0u),
        TWIN(S::kLoaded, DDIJ_CalcRouteTrf, 0, g_net.from, g_net.far, 0u),
        TWIN(S::kTrf, DDIJ_CalcRouteDistTrf, 0, g_net.to, g_net.from, 1u),
        TWIN(S::kLoaded, DDIJ_CalcFullRoute, 0, g_net.from, 0x1000u),
        TWIN(S::kLoaded, DDIJ_CalcFullRouteDist, 0, g_net.far, 0u),
        TWIN(S::kLoaded, DDIJ_CalcFullRouteEx, 0, g_net.from, 30u, 0u),
        TWIN(S::kLoaded, DDIJ_CalcFullRouteDistEx, 0, g_net.from, 5000u, 0u),
        TWIN(S::kLoaded, DDIJ_CalcFullRouteExDSec, 0, g_net.from, 6000u, 0u),
        TWIN(S::kLoaded, DDIJ_CalcFullRouteEx, 0, g_net.unknown, 30u, 0u),

        // Results of the last calculation.
        TWIN(S::kRouted, DDIJ_GetCalcTime, kUnknownMinutes, g_net.to),
        TWIN(S::kRouted, DDIJ_GetCalcTime, kUnknownMinutes, g_net.unknown),
        TWIN(S::kLoaded, DDIJ_GetCalcTime, kUnknownMinutes, g_net.to),
        TWIN(S::kRouted, DDIJ_GetCalcTimeInt, kUnknownMinutes, 3),
        TWIN(S::kRouted, DDIJ_GetCalcTimeInt, kUnknownMinutes, -1),
        TWIN(S::kRouted, DDIJ_GetCalcTimeInt, kUnknownMinutes, g_net.nodes),
        TWIN(S::kTrf, DDIJ_GetCalcTimeTrf, kUnknownMinutes, g_net.far),
        TWIN(S::kTrf, DDIJ_GetCalcTimeIntTrf, kUnknownMinutes, 2),
        TWIN(S::kTrf, DDIJ_GetCalcTimeDistTrf, kUnknownMinutes, g_net.far),
        TWIN(S::kTrf, DDIJ_GetCalcTimeIntDistTrf, kUnknownMinutes, 2),
        TWIN(S::kRouted, DDIJ_GetCalcDSecTime, kNotReached, g_net.to),
        TWIN(S::kRouted, DDIJ_GetCalcDSecTimeInt, kNotReached, 3),
        TWIN(S::kRouted, DDIJ_GetCalcDSecTimeInt, kNotReached, -5),
        TWIN(S::kTrf, DDIJ_GetCalcDSecTimeTrf, kNotReached, g_net.far),
        TWIN(S::kTrf, DDIJ_GetCalcDSecTimeIntTrf, kNotReached, 1),
        TWIN(S::kTrf, DDIJ_GetCalcDSecTimeDistTrf, kNotReached, g_net.unknown),
        TWIN(S::kTrf, DDIJ_GetCalcDSecTimeIntDistTrf, kNotReached, 1),
        TWIN(S::kRouted, DDIJ_GetCalcDistance, kNotReached, g_net.far),
        TWIN(S::kRouted, DDIJ_GetCalcDistanceInt, kNotReached, 4),
        TWIN(S::kTrf, DDIJ_GetCalcDistanceTrf, kNotReached, g_net.far),
        TWIN(S::kTrf, DDIJ_GetCalcDistanceIntTrf, kNotReached, 4),
        TWIN(S::kTrf, DDIJ_GetCalcDistanceDistTrf, kNotReached, g_net.far),
        TWIN(S::kTrf, DDIJ_GetCalcDistanceIntDistTrf, kNotReached, -1),
        TWIN(S::kRouted, DDIJ_GetAttribTimeDist, 0, g_net.to, &s.time, &s.distance, 0u, 3, s.classes),
        TWIN(S::kRouted, DDIJ_GetAttribTimeDist, 0, g_net.to, nullptr, &s.distance, 0u, 0, nullptr),
        TWIN(S::kRouted, DDIJ_GetRoadFlagTimeDist, 0, g_net.to, &s.time, &s.distance, 0u, uint8_t{0x81}),
        TWIN(S::kLoaded, DDIJ_GetRoadFlagTimeDist, 0, g_net.to, &s.time, &s.distance, 0u, uint8_t{0xFF}),

        // Route lists.
        TWIN(S::kRouted, DDIJ_GetCalcRouteXY, 2, g_net.to, &s.count, s.codes, 0),
        TWIN(S::kRouted, DDIJ_GetCalcRouteXY, 2, g_net.to, nullptr, s.codes, 0),
        TWIN(S::kRouted, DDIJ_GetCalcRouteIntXY, 0, 3, &s.count, s.codes, 0),
        TWIN(S::kRouted, DDIJ_GetCalcRouteNode, 2, g_net.to, &s.count, s.codes, 0),
        TWIN(S::kRouted, DDIJ_GetCalcRouteNode, 2, g_net.to, &s.count, s.codes, 1),
        TWIN(S::kRouted, DDIJ_GetCalcRouteLink, 2, g_net.far, &s.count, s.codes, 0),
        TWIN(S::kTrf, DDIJ_GetCalcRouteXYTrf, 2, g_net.far, &s.count, s.codes, 0),
        TWIN(S::kTrf, DDIJ_GetCalcRouteNodeTrf, 2, g_net.far, &s.count, s.codes, 0),
        TWIN(S::kTrf, DDIJ_GetCalcRouteLinkTrf, 2, g_net.far, &s.count, s.codes, 0),
        TWIN(S::kRouted, DDIJ_GetCalcRouteDetail, 0, g_net.to, &s.count, s.codes, 0),
        TWIN(S::kRouted, DDIJ_CountCalcRoutePoint, 0, g_net.to, 0u),
        TWIN(S::kRouted, DDIJ_CountCalcRoutePoint, 0, g_net.to, 0x100u),
        TWIN_AS(S::kRouted, DDIJ_CountCalcRoutePoint, 0, KVR_DDIJ_CountCalcRoutePoint(g_net.to, 1u), KVR50_DDIJ_CountCalcRoutePoint(o, g_net.to, 0x800u)),
        TWIN(S::kRouted, DDIJ_GetRouteNameFileName, 0, s.text),
        TWIN(S::kRouted, DDIJ_OutputCalcRouteName, 0, g_net.to, 0x1Bu),

        // Nodes and links.
        TWIN(S::kLoaded, DDIJ_GetNodeNumber, 0),
        TWIN(S::kLoaded, DDIJ_GetLinkNumber, 0),
        TWIN(S::kLoaded, ADMN_GetNodeNumber, 0),
        TWIN(S::kLoaded, ADMN_GetLinkNumber, 0),
        TWIN(S::kLoaded, DDIJ_GetInternalNodeCode, -1, g_net.to),
        TWIN(S::kLoaded, DDIJ_GetInternalNodeCode, -1, g_net.unknown),
        TWIN(S::kLoaded, DDIJ_GetRealNodeCode, -1.0, 2),
        TWIN(S::kLoaded, DDIJ_GetRealNodeCode, -1.0, -1),
        TWIN(S::kLoaded, DDIJ_GetInternalLinkCode, -1, g_net.link),
        TWIN(S::kLoaded, DDIJ_GetRealLinkCode, -1.0, 0),
        TWIN(S::kLoaded, DDIJ_GetRealLinkCode, -1.0, 1 << 30),
        TWIN(S::kLoaded, DDIJ_GetNodeX, kNoNode, g_net.to),
        TWIN(S::kLoaded, DDIJ_GetNodeY, kNoNode, g_net.unknown),
        TWIN(S::kLoaded, DDIJ_GetNodeXInt, kNoNode, 1),
        TWIN(S::kLoaded, DDIJ_GetNodeYInt, kNoNode, g_net.nodes),
        TWIN(S::kFolder, ADMN_GetNodeX, kNoNode, g_net.to),
        TWIN(S::kLoaded, ADMN_GetNodeY, kNoNode, g_net.to),
        TWIN(S::kLoaded, DDIJ_IsNodeExist, 0, g_net.to),
        TWIN(S::kFolder, ADMN_IsNodeExist, 0, g_net.to),
        TWIN(S::kLoaded, ADMN_IsNodeExist, 0, g_net.unknown),
        TWIN(S::kLoaded, DDIJ_IsHighwayNode, 0, g_net.to),
        TWIN(S::kLoaded, DDIJ_IsHighwayNodeInt, 0, -3),
        TWIN(S::kLoaded, DDIJ_GetNodeRoadFlag, -1, g_net.to),
        TWIN(S::kLoaded, DDIJ_GetNodeRoadFlagInt, -1, 0),
        TWIN(S::kLoaded, DDIJ_GetLinkRoadFlag, -1, g_net.link),
        TWIN(S::kLoaded, DDIJ_GetLinkRoadFlagInt, -1, 0),
        TWIN(S::kLoaded, ADMN_SetNodeRoadFlag, -1, g_net.to, 0x02u),
        TWIN(S::kLoaded, ADMN_SetNodeRoadFlag, -1, g_net.unknown, 0x02u),
        TWIN(S::kLoaded, ADMN_SetNodeRoadFlagInt, -1, 1, uint8_t{0x04}),
        TWIN(S::kLoaded, DDIJ_GetLinkShape, 0, g_net.x, g_net.y, g_net.link, 64, s.codes),
        TWIN(S::kLoaded, DDIJ_GetLinkShape, 0, g_net.x, g_net.y, g_net.link, 0, s.codes),
        TWIN(S::kLoaded, ADMN_GetNodeInformation, 0, &s.node_info),
        TWIN(S::kFolder, ADMN_GetNodeInformation, 0, &s.node_info),
        TWIN(S::kLoaded, ADMN_GetNodeInformation, 0, nullptr),
        TWIN(S::kLoaded, ADMN_GetLinkInformation, 0, &s.link_info),
        TWIN(S::kFolder, ADMN_GetLinkInformation, 0, &s.link_info),

        // Nearest and area queries.
        TWIN(S::kLoaded, DDIJ_GetNearestNode, -1.0, g_net.x + 0.001, g_net.y),
        TWIN(S::kLoaded, DDIJ_GetNearestNodeEx, -1.0, g_net.x, g_net.y, 0.05, 0u),
        TWIN(S::kFolder, ADMN_GetNearestNodeEx, -1.0, g_net.x, g_net.y, 0.05, 0x01u),
        TWIN(S::kLoaded, ADMN_GetNearestNodeByMeter, -1.0, g_net.x, g_net.y, 500u, 0u),
        TWIN(S::kLoaded, DDIJ_GetNearestNodeByMeter, -1.0, g_net.x, g_net.y, 0u, 0u),
        TWIN(S::kLoaded, ADMN_GetNearestLink, -1.0, g_net.x, g_net.y, 2000, 0u, &s.x, &s.y),
        TWIN(S::kLoaded, DDIJ_GetNearestLink, -1.0, g_net.x, g_net.y, -1, 0u, &s.x, &s.y),
        TWIN(S::kLoaded, ADMN_DistanceFromXYToLink, DBL_MAX, g_net.x, g_net.y, g_net.link, &s.x, &s.y),
        TWIN(S::kLoaded, DDIJ_DistanceFromXYToLink, DBL_MAX, g_net.x, g_net.y, g_net.unknown, &s.x, &s.y),
        TWIN(S::kLoaded, ADMN_DistanceFromXYToNode, 0.0, g_net.x, g_net.y, g_net.from),
        TWIN(S::kLoaded, DDIJ_DistanceFromXYToNode, 0.0, g_net.x, g_net.y, g_net.unknown),
        TWIN_AS(S::kLoaded, ADMN_GetNodeWithinRange, 0, KVR_ADMN_GetNodeWithinRange(&s.count, s.codes, g_net.x, g_net.y, 3000, 0u), KVR50_DDIJ_GetNodeWithinRange(o, &s.count, s.codes, g_net.x, g_net.y, 3000, 0u)),
        TWIN(S::kLoaded, DDIJ_GetNodeWithinRange, 0, &s.count, s.codes, g_net.x, g_net.y, 3000, 0u),
        TWIN(S::kLoaded, ADMN_GetNodeWithinRect, 0, &s.count, s.codes, g_net.x - 0.02, g_net.y + 0.02, g_net.x + 0.02, g_net.y - 0.02, 0u),
        TWIN(S::kLoaded, DDIJ_GetNodeWithinRect, 0, nullptr, s.codes, g_net.x - 0.02, g_net.y + 0.02, g_net.x + 0.02, g_net.y - 0.02, 0u),
        TWIN(S::kLoaded, ADMN_GetNodeWithinPolygon, 0, &s.count, s.codes, 4, s.polygon, 0u),
        TWIN(S::kLoaded, DDIJ_GetNodeWithinPolygon, 0, &s.count, s.codes, 0, s.polygon, 0u),
        TWIN(S::kLoaded, ADMN_EnumNearNodes, 0, &s.count, s.codes, g_net.x, g_net.y, 4000, 0u),
        TWIN(S::kLoaded, DDIJ_EnumNearNodes, 0, &s.count, s.codes, g_net.x, g_net.y, -4, 0u),

        // Reached range.
        TWIN(S::kRouted, DDIJ_CountRangePoint, 0, 300, 0, 0u),
        TWIN(S::kRouted, DDIJ_GetRangePointXY, 0, 300, 0, 0u, 200, s.codes),
        TWIN(S::kRouted, DDIJ_GetRangePointXY, 0, 300, 0, 0u, 0, nullptr),

        // Toll fares; the fare rows of the host ignore its handle, null or not.
        TWIN_AS(S::kFolder, ADMN_IsFareExist, 0, KVR_ADMN_IsFareExist(), KVR50_TOLL_IsFareExist(o)),
        TWIN(S::kLoaded, TOLL_IsFareExist, 0),
        TWIN(S::kRouted, DDIJ_CalcTollRoadFare, 0, g_net.to, &s.summary),
        TWIN(S::kRouted, DDIJ_CalcTollRoadFareDetail, 0, g_net.to, (s.side + "/fare.txt").c_str(), 0u),
        TWIN(S::kRouted, DDIJ_GetTollRoadFareFileName, kVoid, s.text),
        TWIN(S::kRouted, DDIJ_GetFirstFare, 0, g_net.to, &s.fare),
        TWIN(S::kRouted, DDIJ_GetNextFare, 0, &s.fare),
        TWIN(S::kRouted, DDIJ_GetTotalFare, 0, &s.fare),
        TWIN_AS(S::kRouted, TOLL_GetFirstFare, 0, KVR_TOLL_GetFirstFare(nullptr, g_net.to, 0, &s.fare), KVR50_TOLL_GetFirstFare(o, g_net.to, 0, &s.fare)),
        TWIN_AS(S::kRouted, TOLL_GetFirstFare, 0, KVR_TOLL_GetFirstFare(reinterpret_cast<FareState *>(&s.fare), g_net.far, 1, &s.fare), KVR50_TOLL_GetFirstFare(o, g_net.far, 1, &s.fare)),
        TWIN_AS(S::kRouted, TOLL_GetNextFare, 0, KVR_TOLL_GetNextFare(nullptr, &s.fare), KVR50_TOLL_GetNextFare(o, &s.fare)),
        TWIN_AS(S::kRouted, TOLL_GetTotalFare, 0, KVR_TOLL_GetTotalFare(nullptr, &s.fare), KVR50_TOLL_GetTotalFare(o, &s.fare)),
        TWIN_AS(S::kRouted, TOLL_GetFareAtOnce, 0, KVR_TOLL_GetFareAtOnce(nullptr, g_net.to, 0, &s.fare), KVR50_TOLL_GetFareAtOnce(o, g_net.to, 0, &s.fare)),
        TWIN_AS(S::kLoaded, TOLL_GetFirstFareLK, 0, KVR_TOLL_GetFirstFareLK(nullptr, 1, &g_net.link, &s.fare), KVR50_TOLL_GetFirstFareLK(o, 1, &g_net.link, &s.fare)),
        TWIN_AS(S::kLoaded, TOLL_FareCloseLK, 0, KVR_TOLL_FareCloseLK(nullptr), KVR50_TOLL_FareCloseLK(o)),

        // Location tables.
        TWIN(S::kLoaded, SDIJ_MakeTables, 0, nullptr, 0u),
        TWIN(S::kLoaded, SDIJ_MakeTablesDist, 0, nullptr, 0u),
        TWIN(S::kTrf, SDIJ_MakeTablesTrf, 0, nullptr, 0u),
        TWIN(S::kTrf, SDIJ_MakeTablesDistTrf, 0, nullptr, 0u),
        TWIN(S::kLoaded, SDIJ_MakeTablesEx, 0, nullptr, 0x4001u, 0u, 0),
        TWIN(S::kLoaded, SDIJ_AppendTables, 0, nullptr, 1),
        TWIN(S::kLoaded, SDIJ_AppendTablesDist, 0, nullptr, 0),
        TWIN(S::kTrf, SDIJ_AppendTablesEx, 0, nullptr, 0x8000u, 0x0203u, 0),
        TWIN(S::kLoaded, SDIJ_OpenTables, 0),
        TWIN(S::kLoaded, SDIJ_OpenTablesTrf, 0),
        TWIN(S::kTables, SDIJ_CloseTables, kVoid),
        TWIN(S::kTables, SDIJ_CloseTablesTrf, kVoid),
        TWIN(S::kLoaded, SDIJ_LoadTables, 0),
        TWIN(S::kLoaded, SDIJ_LoadTablesTrf, 0),
        TWIN(S::kTables, SDIJ_UnloadTables, 0),
        TWIN(S::kTables, SDIJ_UnloadTablesTrf, 0),
        TWIN(S::kTables, SDIJ_IsDijTablesLoaded, 0),
        TWIN(S::kTables, SDIJ_GetTableTime, kNotReached, "AA", "P0", "BB", "Q"),
        TWIN(S::kTables, SDIJ_GetTableTime, kNotReached, "AA", "none", "BB", "Q"),
        TWIN(S::kTables, SDIJ_GetTableDistance, kNotReached, "AA", "P1", "AA", "P0"),
        TWIN(S::kTables, SDIJ_GetTableTimeInt, kUnknownMinutes, 0, 2),
        TWIN(S::kTables, SDIJ_GetTableTimeInt, kUnknownMinutes, 0, 99),
        TWIN(S::kTables, SDIJ_GetTableDistanceInt, kNotReached, 2, 1),
        TWIN(S::kTables, SDIJ_GetTableTimeByRec, kUnknownMinutes, 0, 1),
        TWIN(S::kTables, SDIJ_GetTableDistanceByRec, kNotReached, 1, -1),
        TWIN(S::kTables, SDIJ_SetTableTime, 0, "AA", "P0", "BB", "Q", 77u),
        TWIN(S::kTables, SDIJ_SetTableDistance, 0, "AA", "P0", "BB", "Q", 770u),
        TWIN(S::kTables, SDIJ_SetTableTimeInt, 0, 1, 2, 66u),
        TWIN(S::kTables, SDIJ_SetTableDistanceInt, 0, 1, 2, 660u),
        TWIN(S::kTables, SDIJ_SetTableTimeByRec, 0, 0, 1, 55u),
        TWIN(S::kTables, SDIJ_SetTableDistanceByRec, 0, 0, 9, 550u),
        TWIN(S::kTables, SDIJ_GetInternalLocCode, -1, 2),
        TWIN(S::kTables, SDIJ_GetInternalLocCode, -1, -1),
        TWIN_AS(S::kTables, ADMN_GetInternalLocCode, -1, KVR_ADMN_GetInternalLocCode(1), KVR50_SDIJ_GetInternalLocCode(o, 1)),
        TWIN(S::kFolder, ADMN_CanBeLocationNode, 0, nullptr, (s.side + "/available.bin").c_str()),
        TWIN(S::kFolder, ADMN_CheckIsolateNode, 0, nullptr, (s.side + "/isolated.bin").c_str()),
        TWIN(S::kFolder, ADMN_CheckIsolateNode, 0, nullptr, (s.side + "/missing/isolated.bin").c_str()),
        TWIN(S::kFolder, SDIJ_CheckLocationData, 0, nullptr),
        TWIN(S::kTables, SDIJ_CheckTables, 0, nullptr),

        // Link speeds.
        TWIN(S::kLoaded, ADMN_ChangeSpeed, 0, g_net.from, g_net.to, 450, 0x30u),
        TWIN(S::kFolder, ADMN_ChangeSpeed, 0, g_net.from, g_net.unknown, 450, 0x20u),
        TWIN(S::kLoaded, ADMN_ChangeBothSpeed, 0, g_net.link, 450, 0x10u),
        TWIN(S::kFolder, ADMN_ChangeBothSpeed, 0, g_net.link, 450, 0x20u),
        TWIN(S::kLoaded, ADMN_ChangeBothSpeedEx, 0, g_net.link, 70000, -1, 0x20u),
        TWIN(S::kLoaded, ADMN_ChangeSpeedBatch, 0, nullptr, (s.side + "/none.csv").c_str(), 0x10u),
        TWIN(S::kFolder, ADMN_ChangeSpeedBatchEx, 0, nullptr, (s.side + "/none.csv").c_str(), 0x20u),
        TWIN(S::kLoaded, ADMN_GetSpeed, -1, g_net.from, g_net.to, 0x10u),
        TWIN(S::kFolder, ADMN_GetSpeedEx, -1, g_net.link, 0x20u),
        TWIN(S::kFolder, ADMN_GetSpeedBatch, 0, nullptr, "speeds.csv", 0u),
        TWIN(S::kLoaded, ADMN_ClearTempSpeed, 0),
        TWIN(S::kFolder, ADMN_ClearTempSpeed, 0),
        TWIN(S::kLoaded, ADMN_CommitTempSpeed, 0),
        TWIN(S::kLoaded, ADMN_CountTempSpeed, 0, (s.side + "/temp.csv").c_str()),
        TWIN(S::kFolder, ADMN_CountTempSpeed, 0, nullptr),
        TWIN(S::kLoaded, ADMN_GetConnectingLink, -1.0, g_net.from, g_net.to),
        TWIN(S::kFolder, ADMN_GetConnectingLink, -1.0, g_net.from, g_net.unknown),
        // Speed statistics: the generated linkdef.dat defines no road type, so no dialog.
        TWIN(S::kFolder, ADMN_ShowAllSpeed, 0, static_cast<HWND>(nullptr), 0),
    };
}
// clang-format on

// The twins the built library defines: the table's twin pairs (written with the
// generated header) whose default-object export the library exports.
std::set<std::string> DefinedTwins() {
    // Names before the first tab of each line of the generated twin list. The loop reads nothing
    // when the file cannot be opened, and the set stays empty.
    std::set<std::string> twins;
    std::ifstream pairs(KVR_TWINS_FILE);
    for (std::string line; std::getline(pairs, line);) twins.insert(line.substr(0, line.find('\t')));
    std::set<std::string> defined;
    // nm lists the symbols the shared library defines for dynamic linking. Only names that are
    // also in the twin list are kept.
    const std::string command = std::string("nm -D --defined-only '") + KVRLIB40_FILE + "'";
    // When nm cannot run or prints nothing, the result is empty, which the size check in
    // CallsEveryDefinedTwin reports.
    if (FILE *nm = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, nm)) {
            std::string name = line;
            // The symbol name is the last space-separated field of an nm line. It is cut at '@'
            // (symbol version) or at the line's newline.
            name = name.substr(name.find_last_of(' ') + 1);
            name = name.substr(0, name.find_first_of("@\n"));
            if (twins.count(name)) defined.insert(name);
        }
        pclose(nm);
    }
    return defined;
}

// An empty `from` would match at the same place forever, so it is skipped. The search resumes
// after the inserted text, so a `to` that contains `from` is not replaced again: "ab" to "<ab>" in
// "abab" gives "<ab><ab>", with the second search starting at 4.
void Replace(std::string &text, const std::string &from, const std::string &to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Both sides run in one process, so comparing std::hash of the bytes plus their length compares
// file contents without keeping either file in memory.
std::string FileDigest(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::to_string(std::hash<std::string>{}(bytes.str())) + ":" + std::to_string(bytes.str().size());
}

// What a call may have changed in the object: folders, settings, error code, the
// loaded network and the results of the last calculation at every node.
std::string ObjectState(LibObject *o) {
    std::ostringstream out;
    out << "work=" << o->szWorkDir << " tables=" << o->szDijWorkDir << " locations=" << o->szLocationFile
        << " error=" << o->unErrorCode1 << '/' << o->unErrorCode2 << " loaded=" << o->bLoaded
        << " mode=" << o->unModeFlag << " calc=" << o->unCalcFlag << " ic=" << o->lnICWeight
        << " turn=" << o->lnRightTurnWeight << " from=" << o->lnFromNode << " nodes=" << o->lnNodeLoc;
    // Folds every node's DSec time and distance into one number (times 31 plus value), only while
    // a network is loaded. The loop stops at lnNodeLoc, so nothing is read past the node count.
    size_t results = 0;
    for (int32_t i = 0; o->bLoaded && i < o->lnNodeLoc; ++i) {
        results = results * 31 + static_cast<uint32_t>(KVR50_DDIJ_GetCalcDSecTimeInt(o, i));
        results = results * 31 + static_cast<uint32_t>(KVR50_DDIJ_GetCalcDistanceInt(o, i));
    }
    out << " results=" << results;
    return out.str();
}

// SetUp builds one network, with its toll tables and location tables, in base_. Each Run copies it
// afresh for the side under test.
class DefaultTwins : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        // Starts without a default object, so one left over from an earlier test cannot take the
        // place of the one this test makes.
        KVR_ADMN_Finalize();
        base_ = Folder("base");
        // A generated network with its highways and their toll tables.
        const std::string net = base_ + "/net";
        fs::create_directories(net);
        netgen::Options options;
        // A fixed seed and size, so every run of the test generates the same network and finds the
        // same node codes.
        options.seed = 5;
        options.points = 600;
        options.junctionRoad = true;
        const netgen::Network generated = netgen::Generate(options);
        ASSERT_TRUE(netgen::WriteWorkFiles(generated, options, net));
        ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, netgen::SettingsPath(net).c_str()), 1);
        // Toll tables for the generated highways. The fare rows need them, and the lpFare check
        // below confirms they loaded.
        ASSERT_TRUE(WriteTollTables(net, TablesOf(ModelOf(generated, 14))));
        fs::create_directories(base_ + "/tables");
        // A working object used only to find the codes and build the tables in base_; it is
        // deleted at the end of SetUp.
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, (base_ + "/net").c_str()), 1);
        ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworks(o), 1) << LogText();
        ASSERT_NE(o->lpFare, nullptr) << "toll tables loaded";
        g_net.nodes = KVR50_DDIJ_GetNodeNumber(o);
        ASSERT_GT(g_net.nodes, 20);
        // `far` is the node reached last from `from`, `to` one reached half as far.
        g_net.from = KVR50_DDIJ_GetRealNodeCode(o, 0);
        // A full route from `from`, whose per-node DSec times choose `far` and `to` below.
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, g_net.from, 0), 1);
        int32_t far = 0, to = 0;
        // `far` is the reached node with the largest time. Nodes at or above kNotReached are
        // skipped, and `far` starts at node 0, the start itself.
        for (int32_t i = 0; i < g_net.nodes; ++i) {
            const int32_t t = KVR50_DDIJ_GetCalcDSecTimeInt(o, i);
            if (t < static_cast<int32_t>(kNotReached) && t > KVR50_DDIJ_GetCalcDSecTimeInt(o, far)) far = i;
        }
        // `to` is the node whose time is nearest half of far's. Ties keep the earlier node because
        // the comparison is strict: with far at 1000, nodes at 480 and 520 are both 20 off, and
        // the first one stays.
        for (int32_t i = 0; i < g_net.nodes; ++i)
            if (std::abs(KVR50_DDIJ_GetCalcDSecTimeInt(o, i) - KVR50_DDIJ_GetCalcDSecTimeInt(o, far) / 2) <
                std::abs(KVR50_DDIJ_GetCalcDSecTimeInt(o, to) - KVR50_DDIJ_GetCalcDSecTimeInt(o, far) / 2))
                to = i;
        g_net.to = KVR50_DDIJ_GetRealNodeCode(o, to);
        g_net.far = KVR50_DDIJ_GetRealNodeCode(o, far);
        // Internal link 1 supplies the link code used by the link rows.
        g_net.link = KVR50_DDIJ_GetRealLinkCode(o, 1);
        g_net.x = KVR50_DDIJ_GetNodeX(o, g_net.to);
        g_net.y = KVR50_DDIJ_GetNodeY(o, g_net.to);
        // AA/P0 sits on `from`, AA/P1 on `to` and BB/Q on `far`; the table rows query these keys,
        // and "none" is a key that is absent.
        WriteLocations(base_ + "/tables/location.iff",
                       {MakeLocation("BB", "Q", g_net.far), MakeLocation("AA", "P1", g_net.to),
                        MakeLocation("AA", "P0", g_net.from)});
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o, (base_ + "/tables").c_str()), 1);
        // Makes the location tables once in base_, so the kTables rows on either side only have to
        // load them from their copy.
        ASSERT_EQ(KVR50_SDIJ_MakeTablesEx(o, nullptr, 0x4001, 0, 0), 1) << LogText();
        KVR50_ADMN_DeleteLibObject(o);
    }
    void TearDown() override {
        // The allocation failure is reset first, so Finalize and the base teardown can allocate
        // even after a test that failed midway.
        plat::FailNextAllocationsForTest(0);
        KVR_ADMN_Finalize();
        RoadnetTest::TearDown();
    }

    // Prepares either side through the KVR50 functions on the object the row will use, so both
    // sides start from the same state made in the same way. An ASSERT here returns only from
    // Prepare: Run goes on, but the test is already marked failed.
    static void Prepare(LibObject *o, const Scratch &s, Start setup) {
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, s.NetFolder().c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o, (s.side + "/tables").c_str()), 1);
        switch (setup) {
        case Start::kFolder:
            break;
        case Start::kLoaded:
            ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworks(o), 1);
            break;
        case Start::kRouted:
            ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworks(o), 1);
            // The state the kRouted rows read back: a full route by time from `from`.
            ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, g_net.from, 0), 1);
            break;
        case Start::kTrf:
            ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworksTrf(o), 1);
            // A traffic-rule route from `from` to `far`, which the *Trf getter rows read back.
            ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o, g_net.from, g_net.far, 0), 1);
            break;
        case Start::kTables:
            ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworks(o), 1);
            ASSERT_EQ(KVR50_SDIJ_LoadTables(o), 1);
            break;
        }
    }

    // One run of a row on a fresh copy of the network: the result, the buffers,
    // the files of the copy and of the object's temporary files, and the new log
    // lines, with the names and the address of this side's object replaced.
    std::string Run(const Row &row, bool through_default) {
        // The sides use different folders (sideD, sideO). Their names are replaced with <side>
        // below, so paths in results and logs compare equal.
        const std::string side = Folder(through_default ? "sideD" : "sideO");
        // Removing the folder first means every row starts from an untouched copy of base_,
        // whatever the previous row wrote.
        fs::remove_all(side);
        fs::copy(base_, side, fs::copy_options::recursive);
        // The default side takes the very object the KVR_ exports will find; the object side
        // creates its own.
        LibObject *o = through_default ? TakeDefaultObject() : KVR50_ADMN_CreateLibObject();
        EXPECT_NE(o, nullptr);
        if (o == nullptr) return "no object";
        Scratch s(side);
        Prepare(o, s, row.setup);
        // Only log text written from the row's call on is compared, not the text written by
        // Prepare.
        const size_t log_start = LogText().size();
        std::string outcome = through_default ? row.through_default(s) : row.through_object(s, o);
        outcome += "\n" + s.Dump() + "\n" + ObjectState(o) + "\nfiles:";
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(side))
            if (e.is_regular_file()) outcome += " " + e.path().string() + "=" + FileDigest(e.path());
        // The object's temporary route-name and fare files may lie outside the side folder, so
        // their contents are added separately, or "none" when they do not exist.
        for (const char *temp : {o->szRouteNameFile, o->szFareFile})
            outcome += std::string(" temp=") + (fs::exists(temp) ? FileDigest(temp) : "none");
        outcome += "\nlog:" + LogText().substr(log_start);
        char address[32];
        // Hex, as in the log lines, so the object's address in the log can be replaced with
        // <object>.
        std::snprintf(address, sizeof address, "%" PRIXPTR, reinterpret_cast<uintptr_t>(o));
        // The temporary names are replaced before the side folder, so a temporary name that
        // contains the side folder is still matched whole.
        Replace(outcome, o->szRouteNameFile, "<temp1>");
        Replace(outcome, o->szFareFile, "<temp2>");
        Replace(outcome, side, "<side>");
        Replace(outcome, address, "<object>");
        // Finalize drops the default object, so the next default run takes a fresh one and never
        // inherits this row's state.
        if (through_default) {
            KVR_ADMN_Finalize();
        } else {
            KVR50_ADMN_DeleteLibObject(o);
        }
        return outcome;
    }

    std::string base_;
};

// Each row runs first on the default object, then on an object of its own; any difference in
// result, buffers, object state, files or log fails the row.
TEST_F(DefaultTwins, BothApisAgree) {
    for (const Row &row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::string by_default = Run(row, true);
        const std::string by_object = Run(row, false);
        EXPECT_EQ(by_default, by_object);
    }
}

// The table calls every twin that the library defines.
TEST(DefaultTwinTable, CallsEveryDefinedTwin) {
    // A name used by several rows counts once.
    std::set<std::string> called;
    for (const Row &row : Rows()) called.insert(row.name);
    const std::set<std::string> defined = DefinedTwins();
    // An empty or nearly empty list means the twin list or the library's symbols could not be
    // read, not that every twin has a row.
    EXPECT_GT(defined.size(), 100u) << "the twin list or the library's symbols could not be read";
    // Each defined twin needs a row.
    for (const std::string &name : defined) EXPECT_TRUE(called.count(name)) << name << " has no row in the call table of this file: add one line for it";
    // Each row must name a defined twin, which catches a misspelled row name.
    for (const std::string &name : called) EXPECT_TRUE(defined.count(name)) << name << " is not a defined twin";
}

// Without a default object, and none to be had, every row gives its failure
// value, writes nothing into its buffers, logs nothing and creates nothing; once
// memory is back, the same call makes the default object (the rows that need
// none never make it).
TEST_F(DefaultTwins, FailureValuesWithoutAnObject) {
    // Copied once: with no object to be had, the calls checked here are expected to write nothing
    // to the copy.
    const std::string side = Folder("sideD");
    fs::copy(base_, side, fs::copy_options::recursive);
    // Scans the whole test folder root_, not just the side, so a file written anywhere under it
    // shows up.
    auto files = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file()) names.push_back(e.path().string() + "=" + FileDigest(e.path()));
        return names;
    };
    for (const Row &row : Rows()) {
        SCOPED_TRACE(row.name);
        // Each row starts with no default object, so its export has to try to make one.
        KVR_ADMN_Finalize();
        const std::vector<std::string> files_before = files();
        const std::string log_before = LogText();
        // `untouched` holds the same canaries as `s` but never goes to a call; Dump on both must
        // still match afterwards.
        Scratch s(side), untouched(side);
        // Allocations fail during the call, so TakeDefaultObject gets null and the export has to
        // give its failure value.
        plat::FailNextAllocationsForTest(1000);
        const std::string result = row.through_default(s);
        plat::FailNextAllocationsForTest(0);
        // KVR_ADMN_IsRoadNetworksExist takes its folder as an argument and needs no object, so its
        // result and effects are not held to the failure value.
        const bool needs_object = std::string(row.name) != "KVR_ADMN_IsRoadNetworksExist";
        if (needs_object) {
            EXPECT_EQ(result, row.failure);
            EXPECT_TRUE(s.Dump() == untouched.Dump()) << "a buffer was written";
            EXPECT_EQ(files(), files_before);
            EXPECT_EQ(LogText(), log_before);
        }
        // Even the row that needs no object must not leave a default object behind.
        EXPECT_EQ(DefaultObject(), nullptr);
        // With memory back, a second call makes the default object exactly when the row needs one.
        Scratch again(side);
        row.through_default(again);
        EXPECT_EQ(DefaultObject() != nullptr, needs_object);
    }
}

}  // namespace
}  // namespace kvr::test
