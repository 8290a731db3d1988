// The location tables: the user location file, intloc.idx, the square table
// files (timedij.tbl ...) and the tag file tblinfo.dat, in the table folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kvr {

// One record of the user location file, 64 bytes. The host writes the codes; the
// location pass fills in the node, status and factor, the makers the number.
struct LocationRecord {
    char groupCode[4];      // 2 characters, NUL at [2]; "  " = no group; [3] not read
    char locationCode[16];  // up to 15 characters, NUL-terminated; 15 blanks = no code
    char prefDigits[2];     // first 2 digits of the node code
    char unused1[2];
    char idDigits[12];  // last 12 digits of the node code
    char unused2[2];
    uint16_t status;      // LocationStatus
    int32_t intLoc;       // internal location (row/column of the tables); outside 0..N-1 = none
    int32_t intNode;      // internal node number, -1 when the code is not in the network
    double nodeCode;      // the 14 digits as one number
    float factor;         // kept in 0.0001..99.0 by the location pass, read by no table code
    uint8_t unused3[4];
};
static_assert(sizeof(LocationRecord) == 64 && std::is_trivially_copyable_v<LocationRecord>);
static_assert(offsetof(LocationRecord, locationCode) == 4 && offsetof(LocationRecord, prefDigits) == 20 &&
              offsetof(LocationRecord, idDigits) == 24 && offsetof(LocationRecord, status) == 38 &&
              offsetof(LocationRecord, intLoc) == 40 && offsetof(LocationRecord, intNode) == 44 &&
              offsetof(LocationRecord, nodeCode) == 48 && offsetof(LocationRecord, factor) == 56);

enum LocationStatus : uint16_t {
    kLocationOk = 0,        // node found (and reachable after the location check)
    kLocationNoNode = 1,    // "No Node"
    kLocationIsolated = 2,  // "Isolated"
};

// intloc.idx: one uint32 per location record, its internal location, no header.

// A table file: uint32 N, then N x N uint32 cells row by row; cell (i, j) at
// TableCellOffset(N, i, j). All sizes and offsets in 64 bits.
inline constexpr uint32_t kUnreachedCell = 0x40000000;
// Header of a table file while it is being made: no N gives a coherent length
// with it, so a file that a failure, a Cancel or a crash cut is never taken as
// complete. The real N is written once every row of the file has landed.
inline constexpr uint32_t kTableBeingMade = 0xFFFFFFFF;
// Largest N of a table.
inline constexpr int32_t kMaxTableSize = 32767;

inline constexpr uint64_t TableFileBytes(uint64_t n) { return 4 + 4 * n * n; }
inline constexpr int64_t TableCellOffset(int64_t n, int64_t i, int64_t j) { return 4 + (n * i + j) * 4; }
static_assert(TableFileBytes(32768) == 0x100000004ull);

// tblinfo.dat: exactly these 4 bytes, no terminator.
inline constexpr char kTableTag[] = "KVR1";

// Suffixes of the other table files, put before the extension of timedij.tbl and
// distdij.tbl: the highway share ("H") and the second search ("1").
inline constexpr char kHighwaySuffix[] = "H";
inline constexpr char kSecondSuffix[] = "1";

}  // namespace kvr
