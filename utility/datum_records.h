// Datum-conversion parameters: mesh shift records, the blocks that hold them and
// the loaded conversion object, with the byte layout of ItrfParam.dat.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

inline constexpr WeqDatum kDatumTokyo = 0;      // Bessel ellipsoid
inline constexpr WeqDatum kDatumItrf = 1;       // GRS80, reached from Tokyo with block 1
inline constexpr WeqDatum kDatumCorrected = 2;  // GRS80, reached from ITRF with block 2

// Result codes of the conversions.
inline constexpr int32_t kConvertFailed = 0;
inline constexpr int32_t kConvertedByEllipsoid = 1;  // also: nothing to convert
inline constexpr int32_t kConvertedByMesh = 5;

inline constexpr char kItrfParamFileName[] = "ItrfParam.dat";

// Shift of one third-level mesh cell (or, in the coarse table, the averaged
// inverse shift of a second-level cell), in arc seconds.
struct WeqParamRecord {
    int32_t code;
    double dB;  // latitude shift
    double dL;  // longitude shift
};

// On disk a record is packed: int32 code, float64 dB, float64 dL, little-endian,
// so the doubles are unaligned and every record is encoded field by field.
inline constexpr int32_t kRecordCodeOffset = 0;
inline constexpr int32_t kRecordDbOffset = 4;
inline constexpr int32_t kRecordDlOffset = 12;
inline constexpr int32_t kParamRecordBytes = 20;
static_assert(kRecordDbOffset == kRecordCodeOffset + sizeof(int32_t));
static_assert(kRecordDlOffset == kRecordDbOffset + sizeof(double));
static_assert(kParamRecordBytes == kRecordDlOffset + sizeof(double));

// Block header on disk: version, number of fine records, number of coarse records.
inline constexpr int32_t kBlockHeaderBytes = 12;

void EncodeParamRecord(const WeqParamRecord &record, unsigned char *out);
WeqParamRecord DecodeParamRecord(const unsigned char *in);
void EncodeInt32(int32_t value, unsigned char *out);
int32_t DecodeInt32(const unsigned char *in);

// One block of parameters: fine records (third-level cells) then coarse records
// (the inverse start table by second-level cell), both in ascending code order.
// Both tables live in one region of the page allocator, fine first.
struct WeqParamBlock {
    int32_t version;
    int32_t fineCount;
    int32_t coarseCount;
    WeqParamRecord *fine;    // null when the block is not there
    WeqParamRecord *coarse;  // points into the same region, after the fine records
};

// Gives the block a region for its records; false (block left empty) when the
// allocator refuses.
bool AllocateParamBlock(WeqParamBlock *block, int32_t version, int32_t fine_count, int32_t coarse_count);
// Releases the block's region and empties it; false when the release failed. An
// empty block releases fine.
bool ReleaseParamBlock(WeqParamBlock *block);

// The record of a code in an ascending table, or null.
const WeqParamRecord *FindParamRecord(const WeqParamRecord *table, int32_t count, int32_t code);

}  // namespace weq

// The loaded conversion object that the exports hand out; a region of the page
// allocator of its own, released with its blocks by WEQ_DeleteItrfObject.
struct WeqItrfObject {
    int32_t version;  // block 1's
    weq::WeqParamBlock block1;  // Tokyo <-> ITRF
    weq::WeqParamBlock block2;  // ITRF <-> corrected state
};
