// The distance matrix's files: the parameter block of a run, which is also the
// byte image of RESULT.INF, the names of the core files and the codes of a cell.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr::analyses {

// The parameter block of a matrix run (zero-filled, then read from the run's INI).
// RESULT.INF is its 860 bytes, little-endian.
struct MtrxCalcParam {
    int32_t CALCID;        // 1: searches by time; else by distance (2 also marks the fare walk 0x200)
    int32_t TRF;           // not 0: traffic-rule searches
    int32_t CALCTOLL;      // not 0: fares; in RESULT.INF 1 when the fare table was computed
    int32_t NOHIGHTWAY;    // the flags argument of every search
    int32_t TIME;          // time table wanted; 0 in RESULT.INF after a failed or cancelled run
    int32_t DIST;          // distance table wanted; as TIME
    int32_t FARE;          // fare table wanted; as TIME
    int32_t ROUTE;         // route objects wanted (MTRXROBJ.DAT); as TIME
    int32_t OBJTYPE;       // 2: objects from link shapes; in RESULT.INF the type really used
    char OBJPEN[32];       // the pen clause after each route object, at most 30 bytes
    int32_t NUMFROMPOINT;  // from points
    int32_t NUMTOPOINT;    // to points
    char FROMFILE[260];    // from-point file, at most 258 bytes
    char TOFILE[260];      // to-point file, at most 258 bytes
    char FOLDER[260];      // the core folder, at most 258 bytes
    int32_t THRESHOLD;     // above 0: search limit in minutes (time) or metres (distance)
};
static_assert(sizeof(MtrxCalcParam) == 860);
static_assert(offsetof(MtrxCalcParam, OBJTYPE) == 32);
static_assert(offsetof(MtrxCalcParam, OBJPEN) == 36);
static_assert(offsetof(MtrxCalcParam, NUMFROMPOINT) == 68);
static_assert(offsetof(MtrxCalcParam, NUMTOPOINT) == 72);
static_assert(offsetof(MtrxCalcParam, FROMFILE) == 76);
static_assert(offsetof(MtrxCalcParam, TOFILE) == 336);
static_assert(offsetof(MtrxCalcParam, FOLDER) == 596);
static_assert(offsetof(MtrxCalcParam, THRESHOLD) == 856);

// Longest texts kept in the block's string fields.
inline constexpr size_t kPenTextMax = 30;
inline constexpr size_t kPathTextMax = 258;

// The core files of a run, in the order they are created and deleted.
inline constexpr char kFromFile[] = "MTRXFROM.DAT";    // nFrom internal node numbers (-1: not in the network)
inline constexpr char kToFile[] = "MTRXTO.DAT";        // nTo internal node numbers
inline constexpr char kTimeFile[] = "MTRXTIME.DAT";    // nFrom x nTo tenths of a second, from-major
inline constexpr char kDistFile[] = "MTRXDIST.DAT";    // nFrom x nTo metres
inline constexpr char kFareFile[] = "MTRXFARE.DAT";    // nFrom x nTo fare cells
inline constexpr char kRouteFile[] = "MTRXROBJ.DAT";   // one MIF object per pair, text
inline constexpr char kResultInf[] = "RESULT.INF";     // the MtrxCalcParam of the run

// One cell of MTRXFARE.DAT: the five class fares in yen, then 12 zero bytes.
struct MtrxFareCell {
    int32_t fare[5];  // 二輪・軽, 普通車, 中型車, 大型車, 特大車
    uint8_t zero[12];
};
static_assert(sizeof(MtrxFareCell) == 32);

// Cell codes below 0.
inline constexpr int32_t kCellBeyond = -1;      // not reached, beyond the limit, failed or skipped row
inline constexpr int32_t kCellNoPoint = -2;     // the from or to point is not in the network
inline constexpr int32_t kCellNoFare = -3;      // reached, but the fare walk gave no total

// Route objects hold at most this many points; longer lines are thinned.
inline constexpr int32_t kMaxObjectPoints = 0x7FFB;

}  // namespace kvr::analyses
