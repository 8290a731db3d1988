/*
 * Converts parameter records and block counts to and from a fixed little-endian byte layout,
 * whatever the host order, and manages the single memory region behind a block. A record is
 * written as its int32 code followed by the raw bits of dB and dL at the kRecord offsets.
 * AllocateParamBlock lays out the fine records first and the coarse ones right after them in one
 * region, so ReleaseParamBlock frees the whole block through fine. FindParamRecord binary-searches
 * a table that must be sorted by code.
 */
#include "utility/datum_records.h"
#include "utility/page_alloc.h"

#include <algorithm>
#include <bit>

#include "WEQ40.h"

namespace weq {
namespace {

// Least significant byte first, whatever the host order.
void EncodeUint64(uint64_t value, unsigned char *out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t DecodeUint64(const unsigned char *in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

}  // namespace

void EncodeInt32(int32_t value, unsigned char *out) {
    // Shifting the unsigned bits keeps negative codes defined; -1 becomes four 0xFF bytes.
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t DecodeInt32(const unsigned char *in) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | in[i];
    return static_cast<int32_t>(bits);
}

void EncodeParamRecord(const WeqParamRecord &record, unsigned char *out) {
    EncodeInt32(record.code, out + kRecordCodeOffset);
    // bit_cast keeps every bit of the double, so values read back exactly.
    EncodeUint64(std::bit_cast<uint64_t>(record.dB), out + kRecordDbOffset);
    EncodeUint64(std::bit_cast<uint64_t>(record.dL), out + kRecordDlOffset);
}

WeqParamRecord DecodeParamRecord(const unsigned char *in) {
    WeqParamRecord record;
    record.code = DecodeInt32(in + kRecordCodeOffset);
    record.dB = std::bit_cast<double>(DecodeUint64(in + kRecordDbOffset));
    record.dL = std::bit_cast<double>(DecodeUint64(in + kRecordDlOffset));
    return record;
}

bool AllocateParamBlock(WeqParamBlock *block, int32_t version, int32_t fine_count, int32_t coarse_count) {
    *block = WeqParamBlock{};
    if (fine_count < 0 || coarse_count < 0) return false;
    // Summed in 64 bits so that two large int32 counts cannot overflow before the size is
    // computed.
    const uint64_t records = static_cast<uint64_t>(fine_count) + static_cast<uint64_t>(coarse_count);
    // An empty block still gets a region, so that "there" and "not there" stay
    // told apart by the pointer alone.
    auto *region =
        static_cast<WeqParamRecord *>(weq::AllocMem(std::max<uint64_t>(records, 1) * sizeof(WeqParamRecord)));
    if (region == nullptr) return false;
    block->version = version;
    block->fineCount = fine_count;
    block->coarseCount = coarse_count;
    block->fine = region;
    // Coarse records start right after the fine ones in the same region.
    block->coarse = region + fine_count;
    return true;
}

bool ReleaseParamBlock(WeqParamBlock *block) {
    // A block with no region has nothing to free and counts as released.
    if (block->fine == nullptr) return true;
    const bool released = weq::FreeMem(block->fine) != 0;
    *block = WeqParamBlock{};
    return released;
}

const WeqParamRecord *FindParamRecord(const WeqParamRecord *table, int32_t count, int32_t code) {
    if (table == nullptr || count <= 0) return nullptr;
    const WeqParamRecord *end = table + count;
    const WeqParamRecord *found =
        std::lower_bound(table, end, code, [](const WeqParamRecord &r, int32_t c) { return r.code < c; });
    // lower_bound needs the table in ascending code order; a code that is not there returns null.
    return found != end && found->code == code ? found : nullptr;
}

}  // namespace weq
