// The fare tables: the five pay-data tables read whole into page blocks with
// their lookup index, attached to other objects, measured and freed.
#include "roadnet/fare_tables.h"

#include <climits>
#include <cstring>
#include <string>

#include "roadnet/fare_index.h"
#include "roadnet/fare_walk.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/pay_data.h"
#include "utility/file_io.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"

namespace kvr {
namespace {

// Every log line of the load carries this caption, whichever table failed.
constexpr char kLoadCaption[] = "Error in KVR_TOLL_LoadPayData";

// One table of the pay data: its file, its name in the log lines, its record size.
struct TableFile {
    const char *file;
    const char *name;
    // The record size both checks the file's length and turns it into the record count.
    size_t record;
};

// Reads one table whole into a page block. 1, or 0 logged with the load's caption.
int32_t ReadTable(LibObject *lpDs, const TableFile &table, void **block, int32_t *count) {
    const std::string path = weq::JoinPath(lpDs->szWorkDir, table.file);
    // For example, a 100-byte file of 24-byte records leaves 4 bytes over and is refused; the
    // count must also fit the state's int32 fields.
    const int64_t size = weq::FileSize(path);
    // A missing or empty file, or one that is not whole records, is no table.
    if (size < 1 || size % static_cast<int64_t>(table.record) != 0 ||
        size / static_cast<int64_t>(table.record) > INT32_MAX) {
        ADMN_SaveLog(lpDs, "", kLoadCaption);
        return 0;
    }
    weq::WholeFile whole;
    switch (weq::ReadWholeFile(path, 0, &whole)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kAllocFailed:
            ADMN_SaveLogF(lpDs, kLoadCaption, "Can't allocate the memory for %s : size = %ld", table.name,
                          static_cast<long>(size));
            return 0;
        default:
            ADMN_SaveLogF(lpDs, kLoadCaption, "Can't open and read the %s (%s) !", table.name, path.c_str());
            return 0;
    }
    // A short read counts as a failed read, so the count set below always matches the bytes held,
    // and Release then hands the block to the caller.
    if (whole.bytes != static_cast<uint64_t>(size)) {
        ADMN_SaveLogF(lpDs, kLoadCaption, "Can't open and read the %s (%s) !", table.name, path.c_str());
        return 0;
    }
    *count = static_cast<int32_t>(size / static_cast<int64_t>(table.record));
    *block = whole.block.Release();
    return 1;
}

}  // namespace

int32_t KVR_TOLL_LoadPayData(LibObject *lpDs, FareState *state) {
    static constexpr TableFile kTables[] = {
        {kFareTwoFile, "TR_FARE_TWO", sizeof(FareTwo)},
        {kFareTwoIndexFile, "TR_FARE_TWO_INDEX", sizeof(FareTwoIndex)},
        {kFareThreeFile, "TR_FARE_THREE", sizeof(FareThree)},
        {kFareLinkFile, "TR_FARE_LINK", sizeof(FareLink)},
        {kFareNameFile, "TR_FARE_NAME", sizeof(FareName)},
    };
    void *blocks[5] = {};
    int32_t counts[5] = {};
    bool ok = true;
    // Stops at the first table that fails, leaving the later slots null.
    for (int k = 0; k < 5 && ok; ++k) ok = ReadTable(lpDs, kTables[k], &blocks[k], &counts[k]) != 0;
    // TR_LINK.DAT and the name table must have equal record counts, since lpFareName is kept
    // without a count of its own.
    if (ok && counts[4] != counts[3]) {
        ADMN_SaveLog(lpDs, "", kLoadCaption);
        ok = false;
    }
    if (!ok) {
        for (void *block : blocks) weq::FreeMem(block);
        // The state is zeroed so that it holds no pointers to the freed blocks.
        std::memset(state, 0, sizeof *state);
        return 0;
    }
    state->lnFareTwo = counts[0];
    state->lpFareTwo = static_cast<FareTwo *>(blocks[0]);
    state->lnFareTwoIndex = counts[1];
    state->lpFareTwoIndex = static_cast<FareTwoIndex *>(blocks[1]);
    state->lnFareThree = counts[2];
    state->lpFareThree = static_cast<FareThree *>(blocks[2]);
    state->lnFareLink = counts[3];
    state->lpFareLink = static_cast<FareLink *>(blocks[3]);
    state->lpFareName = static_cast<FareName *>(blocks[4]);
    // Marks this state as the owner of the blocks and the index; states made by TOLL_AttachFare
    // share them without this flag, so only the owner frees them.
    state->bOwnsTables = 1;
    state->lnHeldGate = -1;
    // A null index is not a load failure: the lookups then use the literal scans.
    state->lpIndex = MakeFareIndex(*state);
    // Out-of-order links are only logged, and the load still succeeds.
    if (state->lpIndex != nullptr && !state->lpIndex->linksAscending)
        ADMN_SaveLogF(lpDs, kLoadCaption, "TR_FARE_LINK is not in ascending order of link codes (%s) !",
                      weq::JoinPath(lpDs->szWorkDir, kFareLinkFile).c_str());
    return 1;
}


void TOLL_FreePayData(FareState *state) {
    if (state == nullptr) return;
    // The walk is freed for owners and attached states alike; the tables and the index are freed
    // only by the owner.
    TOLL_FreeFareWalk(state);
    if (state->bOwnsTables) {
        weq::FreeMem(state->lpFareTwo);
        weq::FreeMem(state->lpFareTwoIndex);
        weq::FreeMem(state->lpFareThree);
        weq::FreeMem(state->lpFareLink);
        weq::FreeMem(state->lpFareName);
        FreeFareIndex(state->lpIndex);
    }
    // Zeroing leaves the state with no owner flag and no table pointers, so a second call frees no
    // table twice.
    std::memset(state, 0, sizeof *state);
}

int32_t TOLL_FareOpen(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    // Any state already open is freed first, so a failed reopen leaves the object with no fares
    // rather than the old ones.
    TOLL_FareClose(lpDs);
    auto *state = static_cast<FareState *>(weq::AllocMem(sizeof(FareState)));
    if (state == nullptr) return 0;
    std::memset(state, 0, sizeof *state);
    // On a failed load the state block is freed as well; the load has already freed the tables it
    // read.
    if (!KVR_TOLL_LoadPayData(lpDs, state)) {
        weq::FreeMem(state);
        return 0;
    }
    lpDs->lpFare = state;
    return 1;
}

int32_t TOLL_FareClose(LibObject *lpDs) {
    // Returns 0 when nothing is open, so a second close does nothing.
    if (lpDs == nullptr || lpDs->lpFare == nullptr) return 0;
    TOLL_FreePayData(lpDs->lpFare);
    weq::FreeMem(lpDs->lpFare);
    lpDs->lpFare = nullptr;
    return 1;
}

int32_t TOLL_AttachFare(LibObject *lpDs, const FareState *source) {
    if (lpDs == nullptr || source == nullptr) return 0;
    TOLL_FareClose(lpDs);
    auto *state = static_cast<FareState *>(weq::AllocMem(sizeof(FareState)));
    if (state == nullptr) return 0;
    // The copy gets the source's pointers but keeps bOwnsTables at 0 from the zeroing. The source
    // must therefore stay open while this object reads them, and closing this object frees none of
    // them.
    std::memset(state, 0, sizeof *state);
    state->lnFareTwo = source->lnFareTwo;
    state->lpFareTwo = source->lpFareTwo;
    state->lnFareTwoIndex = source->lnFareTwoIndex;
    state->lpFareTwoIndex = source->lpFareTwoIndex;
    state->lnFareThree = source->lnFareThree;
    state->lpFareThree = source->lpFareThree;
    state->lnFareLink = source->lnFareLink;
    state->lpFareLink = source->lpFareLink;
    state->lpFareName = source->lpFareName;
    state->lpIndex = source->lpIndex;
    state->lnHeldGate = -1;
    lpDs->lpFare = state;
    return 1;
}

uint64_t TOLL_FareMemorySize(const FareState *state) {
    if (state == nullptr) return 0;
    uint64_t total = weq::MemSize(const_cast<FareState *>(state));
    // Only an owner counts the five table blocks, so shared tables are counted once, under the
    // object that loaded them.
    if (state->bOwnsTables)
        for (void *block : {static_cast<void *>(state->lpFareTwo), static_cast<void *>(state->lpFareTwoIndex),
                            static_cast<void *>(state->lpFareThree), static_cast<void *>(state->lpFareLink),
                            static_cast<void *>(state->lpFareName)})
            total += weq::MemSize(block);
    return total;
}

int32_t TOLL_IsFareExist(const LibObject *lpDs) {
    // An empty work folder answers 0 without looking for files.
    if (lpDs == nullptr || lpDs->szWorkDir[0] == '\0') return 0;
    return TOLL_IsPayDataExist(lpDs->szWorkDir);
}

}  // namespace kvr
