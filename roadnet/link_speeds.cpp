// Link speeds in memory and in the network files; see link_speeds.h.
#include "roadnet/link_speeds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/real_code.h"
#include "formats/slot_time.h"
#include "formats/slots.h"
#include "platform/ini.h"
#include "platform/ui_dialogs.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/derived_blocks.h"
#include "utility/asc_records.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/page_alloc.h"
#include "utility/progress.h"

namespace kvr {
namespace {

// These are the log captions. The batch ones are logged with a null object.
constexpr char kSetSpeedCaption[] = "Internal Logic Error in SPD_SetCalcNodeSpeed";
constexpr char kReadCalcCaption[] = "File Error in SPD_ReadCalcNodeRecord";
constexpr char kSaveCalcCaption[] = "File Error in SPD_SaveCalcNodeRecord";
constexpr char kBatchFileCaption[] = "File Error in SPD_ChangeSpeedBatchCallBack";
constexpr char kClearCaption[] = "Error in KVR50_ADMN_ClearTempSpeed";
constexpr char kClearFileCaption[] = "File Error in KVR50_ADMN_ClearTempSpeed";
constexpr char kCommitCaption[] = "Error in KVR50_ADMN_CommitTempSpeed";
constexpr char kCommitFileCaption[] = "File Error in KVR50_ADMN_CommitTempSpeed";
constexpr char kCountFileCaption[] = "File Error in KVR50_ADMN_CountTempSpeed";

// A row holds at most this many bytes, a field at most kFieldMax.
constexpr int32_t kRowBuffer = 1024;
// A field of 512 bytes or more makes the whole row unreadable.
constexpr size_t kFieldMax = 511;

// The path of a network file of the object's folder; false for an empty folder
// (never a name at the root) or a path that does not fit.
bool NetworkPath(const LibObject *lpDs, int32_t (*name)(char *, const char *), char *out) {
    // The path is cleared first so a refused call leaves an empty string. A name function reports
    // success by returning 0.
    out[0] = '\0';
    if (lpDs->szWorkDir[0] == '\0') return false;
    return name(out, lpDs->szWorkDir) == 0;
}

// The network counts as loaded when its calc-node array is in memory.
bool InMemory(const LibObject *lpDs) { return lpDs->lpCalcNode != nullptr; }

// maploc.dat's node count, as the node numbers of a change are checked against.
int32_t NodeNumber(const LibObject *lpDs) {
    // With no folder the count is 0, so every node number fails the checks that use it.
    char path[260];
    if (!NetworkPath(lpDs, FNAME_GetMapLocFileName, path)) return 0;
    const int64_t count = weq::FileRecordCount(path, sizeof(NodeLoc));
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// mapcalc.dat and linknode.idx opened for record rewrites, each on its first use,
// for one change or a whole batch.
class RecordFiles {
public:
    explicit RecordFiles(LibObject *lpDs) : lpDs_(lpDs) {}

    bool ReadCalc(int32_t node, CalcNode *calc) {
        if (!OpenCalc(kReadCalcCaption)) return false;
        if (node < 0 || node >= calc_count_ ||
            !calc_.ReadPositioned(int64_t{node} * int64_t{sizeof(CalcNode)}, calc, sizeof *calc)) {
            ADMN_SaveLogF(lpDs_, kReadCalcCaption, "Can't read CalcNodeFile (%s) at %ld !", calc_path_,
                          static_cast<long>(node));
            return false;
        }
        return true;
    }
    bool SaveCalc(int32_t node, const CalcNode &calc) {
        if (!OpenCalc(kSaveCalcCaption)) return false;
        if (node < 0 || node >= calc_count_ || !calc_.WritePositioned(int64_t{node} * int64_t{sizeof(CalcNode)}, &calc, sizeof calc)) {
            ADMN_SaveLogF(lpDs_, kSaveCalcCaption, "Can't write the CalcNodeFile(%s) at %ld !", calc_path_,
                          static_cast<long>(node));
            return false;
        }
        return true;
    }
    bool ReadLink(int32_t link, LinkNodeIndex *record) {
        if (!OpenLink()) return false;
        if (link < 0 || link >= link_count_ ||
            !link_.ReadPositioned(int64_t{link} * int64_t{sizeof(LinkNodeIndex)}, record, sizeof *record)) {
            ADMN_SaveLog(lpDs_, link_path_, "Can't read...");
            return false;
        }
        return true;
    }
    bool SaveLink(int32_t link, const LinkNodeIndex &record) {
        if (!OpenLink()) return false;
        if (link < 0 || link >= link_count_ || !link_.WritePositioned(int64_t{link} * int64_t{sizeof(LinkNodeIndex)}, &record, sizeof record)) {
            ADMN_SaveLog(lpDs_, link_path_, "Can't write...");
            return false;
        }
        return true;
    }

private:
    // A file that holds no whole record counts as not openable.
    static bool Open(LibObject *lpDs, int32_t (*name)(char *, const char *), size_t record, char *path,
                     weq::File *file, int64_t *count) {
        // An already open file returns at once and keeps the count taken when it was opened.
        if (file->IsOpen()) return true;
        if (!NetworkPath(lpDs, name, path)) return false;
        *count = weq::FileRecordCount(path, record);
        // A size that is not positive, or below one record, fails before any open is tried.
        return *count >= 1 && file->Open(path, weq::File::kReadWrite);
    }
    bool OpenCalc(const char *caption) {
        if (Open(lpDs_, FNAME_GetMapCalcFileName, sizeof(CalcNode), calc_path_, &calc_, &calc_count_)) return true;
        ADMN_SaveLogF(lpDs_, caption, "Can't open CalcNodeFile (%s) !", calc_path_);
        return false;
    }
    bool OpenLink() {
        if (Open(lpDs_, FNAME_GetLinkNodeFileName, sizeof(LinkNodeIndex), link_path_, &link_, &link_count_))
            return true;
        ADMN_SaveLog(lpDs_, link_path_, "Can't open...");
        return false;
    }

    LibObject *lpDs_;
    weq::File calc_, link_;
    int64_t calc_count_ = 0, link_count_ = 0;
    char calc_path_[260] = {};
    char link_path_[260] = {};
};

// Slot times of `node` toward `link`; the node's link slots are read only where
// parallel links make them matter.
int32_t SetSlots(LibObject *lpDs, int32_t node, CalcNode *calc, const LinkNodeIndex &record, int32_t link) {
    // other is the far end of the link as seen from node.
    const int32_t other = node == record.nodeA ? record.nodeB : record.nodeA;
    int toward = 0;
    for (int k = 0; k < kSlotCount; ++k)
        if (calc->neighbour[k] == other) ++toward;
    NodeLinkIndex links{};
    // A single slot toward the far end needs no link record. With two or more slots (parallel
    // links), the node-link record lets SPD_SetCalcNodeSpeed pick the slot of this link. A failed
    // read falls back to setting every slot toward the far end.
    const bool known = toward > 1 && LNK_ReadNodeLinkIndex(lpDs, node, &links) == 1;
    return SPD_SetCalcNodeSpeed(node, calc, record, link, known ? &links : nullptr);
}

// The direction from a to b of the record: its speed and flag fields, or null
// when a and b are not its ends in either order.
struct Direction {
    uint16_t *speed = nullptr;
    uint8_t *changed = nullptr;
};
// When a and b match in both orders (nodeA equals nodeB), the A->B fields are chosen because that
// test comes first.
Direction DirectionOf(LinkNodeIndex *record, int32_t a, int32_t b) {
    if (record->nodeA == a && record->nodeB == b) return {&record->speedAB, &record->changedAB};
    if (record->nodeB == a && record->nodeA == b) return {&record->speedBA, &record->changedBA};
    return {};
}

// Assigns a requested speed (0 or more) to one direction: a link of length 0
// gets 0; a closed direction stays closed with kKeepClosed; else the speed and
// the temporary-change flag.
void Assign(const LinkNodeIndex &record, uint16_t *speed, uint8_t *changed, int32_t wanted, uint8_t flag,
            uint32_t flags) {
    // A zero-length link gets speed 0 and leaves its flag unchanged.
    if (record.length == 0) {
        *speed = 0;
        return;
    }
    // With kKeepClosed, a direction whose stored speed is 0 keeps both its speed and its flag.
    if ((flags & speed_flag::kKeepClosed) != 0 && *speed == 0) return;
    *speed = HeldSpeed(wanted);
    *changed = flag;
}

// A negative requested speed leaves that direction unchanged. A zero-length link has both speeds
// set to 0 whatever is requested.
void AssignBoth(LinkNodeIndex *record, int32_t speed_ab, int32_t speed_ba, uint8_t flag, uint32_t flags) {
    if (record->length == 0) {
        record->speedAB = 0;
        record->speedBA = 0;
        return;
    }
    if (speed_ab >= 0) Assign(*record, &record->speedAB, &record->changedAB, speed_ab, flag, flags);
    if (speed_ba >= 0) Assign(*record, &record->speedBA, &record->changedBA, speed_ba, flag, flags);
}

// The forward slots of `node` toward `other` in memory, and the reverse ones.
int32_t UpdateMemorySlots(LibObject *lpDs, int32_t node, int32_t other, const LinkNodeIndex &record, int32_t link) {
    // Works on a copy, which is written back even when SetSlots returned 0, because SetSlots may
    // have updated some slots before one failed. The reverse array is updated from the same copy.
    // The result is 1 only when both steps succeed.
    if (node < 0 || node >= lpDs->lnCalcNode) return 0;
    CalcNode calc = lpDs->lpCalcNode[node];
    const int32_t set = SetSlots(lpDs, node, &calc, record, link);
    lpDs->lpCalcNode[node] = calc;
    NoteSlotsChanged(lpDs);
    const int32_t reverse = SPD_SetReverseCalcNodeTime(lpDs, node, other, calc);
    return set && reverse ? 1 : 0;
}

// The same in mapcalc.dat.
int32_t UpdateFileSlots(LibObject *lpDs, RecordFiles &files, int32_t node, const LinkNodeIndex &record, int32_t link) {
    CalcNode calc{};
    // The record is saved even when SetSlots reported a failure, so the slots it did set still
    // reach the file.
    if (!files.ReadCalc(node, &calc)) return 0;
    const int32_t set = SetSlots(lpDs, node, &calc, record, link);
    if (!files.SaveCalc(node, calc)) return 0;
    return set;
}

// Applies a change to one link. In memory, the link record is changed first and then the slots of
// each changed direction's start node; the temporary flag is set only under kMemory. Without
// kMemory, the same change also goes to linknode.idx and mapcalc.dat with the flag cleared. Each
// step runs even after an earlier one fails, and any failure makes the result 0.
int32_t MainProc(LibObject *lpDs, RecordFiles &files, int32_t link, int32_t speed_ab, int32_t speed_ba, bool in_memory,
                 uint32_t flags) {
    if (in_memory) {
        // A link outside the loaded array fails before anything is changed.
        if (lpDs->lpLinkNodeIndex == nullptr || link < 0 || link >= lpDs->lnLinkNode) return 0;
        LinkNodeIndex record = lpDs->lpLinkNodeIndex[link];
        AssignBoth(&record, speed_ab, speed_ba, (flags & speed_flag::kMemory) ? 1 : 0, flags);
        lpDs->lpLinkNodeIndex[link] = record;
        int32_t ok = 1;
        if (speed_ab >= 0) ok &= UpdateMemorySlots(lpDs, record.nodeA, record.nodeB, record, link);
        if (speed_ba >= 0) ok &= UpdateMemorySlots(lpDs, record.nodeB, record.nodeA, record, link);
        if (!ok) return 0;
    }
    // With kMemory, the files are not touched.
    if (flags & speed_flag::kMemory) return 1;
    LinkNodeIndex record{};
    if (!files.ReadLink(link, &record)) return 0;
    AssignBoth(&record, speed_ab, speed_ba, 0, flags);
    // The link record is written before the slot updates, so a later slot failure leaves it
    // already saved.
    int32_t ok = files.SaveLink(link, record) ? 1 : 0;
    // A->B changes the slots of nodeA and B->A those of nodeB, because a node's slots hold the
    // times leaving it.
    if (speed_ab >= 0) ok &= UpdateFileSlots(lpDs, files, record.nodeA, record, link);
    if (speed_ba >= 0) ok &= UpdateFileSlots(lpDs, files, record.nodeB, record, link);
    return ok;
}

// The node numbers of two codes, each within maploc.dat's count, and the link
// from the first to the second; false when any is missing.
bool NodesAndLink(LibObject *lpDs, double from_code, double to_code, int32_t *a, int32_t *b, int32_t *link) {
    // Both nodes must be below maploc.dat's record count. For example, with 9 records, node 9
    // fails even when the code lookup found it.
    const int32_t n = NodeNumber(lpDs);
    *a = LNK_GetInternalNodeCode(lpDs, from_code, nullptr);
    *b = LNK_GetInternalNodeCode(lpDs, to_code, nullptr);
    if (*a < 0 || *a >= n || *b < 0 || *b >= n) return false;
    *link = LNK_GetLinkBetweenNodes(lpDs, *a, *b);
    return *link >= 0;
}

// A field of a row: the bytes up to the next ',' or TAB (or the end), the
// position moved past its separator. False for a field of more than kFieldMax
// bytes; `present` false when the row had ended.
bool NextField(const char **at, std::string *field, bool *present) {
    const char *p = *at;
    *present = *p != '\0';
    // For "13,5,,250", this yields "13", "5", an empty but present field, and "250".
    size_t n = std::strcspn(p, ",\t");
    if (n > kFieldMax) return false;
    field->assign(p, n);
    p += n;
    // The separator is skipped, so the next call starts on the following field. After a trailing
    // separator, the next call sees the end, and that field is reported absent.
    if (*p != '\0') ++p;
    *at = p;
    return true;
}

// A quoted field ('"' last) loses its last and its first character.
std::string Unquoted(std::string field) {
    // `"400"` becomes 400 and `""` becomes empty. A lone `"` becomes empty, with no first
    // character left to erase.
    if (!field.empty() && field.back() == '"') {
        field.pop_back();
        if (!field.empty()) field.erase(0, 1);
    }
    return field;
}

int32_t SpeedField(const std::string &field) {
    // Text that is not a number gives 0, and values outside int32 are clamped, since long may be
    // wider.
    const long value = std::strtol(field.c_str(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// The batch's parameter record, on the caller's stack for the modal run.
struct SpeedBatchParam {
    LibObject *lpDs;
    uint32_t flags;
    const char *file;
    bool ex;  // link-code rows
};

// Releases at every way out what the batch took: the row file, and the link
// index only when the batch loaded it.
struct BatchResources {
    LibObject *lpDs;
    HANDLE file = nullptr;
    bool loaded_index = false;
    // Runs on every return after the resources are taken, including cancel and read failures.
    ~BatchResources() {
        weq::CloseFile(&file);
        if (loaded_index) LNK_UnloadLinkIndex(lpDs);
    }
};

// The modal body of the batch. It refuses a memory-only batch on an unloaded network, and also
// flags 0, before the file is touched. It loads the link index if needed so code lookups search
// memory, then applies one row at a time. An unreadable row or a failed change stops the batch
// with a log line and returns 0; rows already applied stay changed. A row whose code matches no
// link is skipped. Cancel at a progress report stops it as well.
int32_t ChangeSpeedBatchCallBack(HWND, void *, char *buffer) {
    const SpeedBatchParam &param = *reinterpret_cast<const SpeedBatchParam *>(buffer);
    LibObject *lpDs = param.lpDs;
    weq::ProgressMessage("Initializing...");
    weq::ProcessBar(0.0f);
    const bool in_memory = InMemory(lpDs);
    // Both refusals here return without a log line.
    if ((param.flags & speed_flag::kMemory) && !in_memory) return 0;
    if (!(param.flags & speed_flag::kMemory) && param.flags == 0) return 0;
    const char *path = param.file != nullptr ? param.file : "";
    if (!weq::IsFileExist(path)) {
        ADMN_SaveLogF(nullptr, kBatchFileCaption, "The Link-Speed Ascii File (%s) is not found!", path);
        return 0;
    }
    const int32_t count = weq::CountAscRecord(path);
    // A file without records returns 0 silently, before anything is opened or loaded.
    if (count < 1) return 0;
    // Created before the file opens so that every later exit closes it, and unloads the index when
    // this batch loaded it.
    BatchResources taken{lpDs};
    weq::File file(path, weq::File::kRead);
    if (!file.IsOpen()) {
        ADMN_SaveLogF(nullptr, kBatchFileCaption, "Can't open the Link-Speed Ascii File (%s) !", path);
        return 0;
    }
    // The handle is moved into taken, so its destructor is what closes it.
    taken.file = file.Release();
    if (lpDs->lpLinkIndex == nullptr) {
        // An index that was already loaded is left in place on exit; only one loaded here is
        // unloaded.
        if (!LNK_LoadLinkIndex(lpDs)) return 0;
        taken.loaded_index = true;
    }
    // One RecordFiles for the whole batch, so the network files are opened at most once.
    RecordFiles files(lpDs);
    char row[kRowBuffer];
    for (int32_t i = 0; i < count; ++i) {
        double code = -1.0;
        int32_t speed_ab = -1, speed_ba = -1;
        if (weq::ReadAscRecord(taken.file, row, kRowBuffer) != weq::RecordRead::Record ||
            !SPD_ParseLinkSpeedRow(row, param.ex, &code, &speed_ab, &speed_ba)) {
            // The log counts rows from 1; for example, the second of three rows reads 2/3.
            ADMN_SaveLogF(nullptr, kBatchFileCaption, "Can't read the Link-Speed Ascii File (%s) at %ld/%ld !", path,
                          static_cast<long>(i + 1), static_cast<long>(count));
            return 0;
        }
        const int32_t link = LNK_GetInternalLinkCode(lpDs, code, nullptr);
        if (link >= 0 && !MainProc(lpDs, files, link, speed_ab, speed_ba, in_memory, param.flags)) {
            ADMN_SaveLogF(nullptr, "Internal Error in SPD_ChangeSpeedBatchCallBack",
                          "Error occured at %ld/%ld in SPD_ChangeBothSpeedMainProc", static_cast<long>(i + 1),
                          static_cast<long>(count));
            return 0;
        }
        // The report comes after the row is applied, so a cancel there keeps that row's change.
        if (i % kBatchReportEvery == 0) {
            char text[160];
            // The code prints as 14 zero-padded digits. i is the zero-based row index.
            std::snprintf(text, sizeof text, "Link=%014.0lf\r\nSpeed(%d,%d)\r\n%ld/%ld", code, speed_ab, speed_ba,
                          static_cast<long>(i), static_cast<long>(count));
            // A false return from either call ends the batch with 0.
            if (!weq::ProgressMessage(text)) return 0;
            if (!weq::ProcessBar(static_cast<float>(i) / static_cast<float>(count))) return 0;
        }
    }
    return 1;
}

int32_t CodeLengthOf(const LibObject *lpDs) {
    char path[260];
    // With no folder, or no CODELENGTH key, the code length is kCodeLength14.
    if (!NetworkPath(lpDs, FNAME_GetLinkDefFileName, path)) return kCodeLength14;
    return static_cast<int32_t>(plat::GetPrivateProfileInt("SYSTEM", "CODELENGTH", kCodeLength14, path));
}

// The size test of Clear and Commit: the file holds whole records, as many as
// the array, and fits its block. False with its log line, and the sizes when asked.
bool SameSizeOnDisk(const LibObject *lpDs, const char *path, const void *block, int32_t records, size_t record,
                    const char *what, const char *caption, bool with_sizes = true) {
    const int64_t size = weq::FileSize(path);
    const uint64_t block_size = weq::MemSize(const_cast<void *>(block));
    const int64_t wanted = int64_t{records} * static_cast<int64_t>(record);
    if (size >= static_cast<int64_t>(record) && static_cast<uint64_t>(size) <= block_size && size == wanted)
        return true;
    ADMN_SaveLogF(lpDs, caption, "Current %s is different from what on disk (%s)!", what, path);
    if (!with_sizes) return false;
    ADMN_SaveLogF(lpDs, "Error Information", "Memory : Size=%ld, Rec=%ld\r\nDisk   : Size=%ld, Rec=%ld",
                  static_cast<long>(block_size), static_cast<long>(records), static_cast<long>(size),
                  static_cast<long>(size < 0 ? size : size / static_cast<int64_t>(record)));
    return false;
}

// Reads a whole network file into a scratch block; false with its log line.
bool ReadScratch(const LibObject *lpDs, const char *path, const char *what, weq::WholeFile *out) {
    const weq::WholeResult read = weq::ReadWholeFile(path, 0, out);
    if (read == weq::WholeResult::kOk) return true;
    if (read == weq::WholeResult::kOpenFailed)
        ADMN_SaveLogF(lpDs, kClearFileCaption, "Can't open the %s File (%s)!", what, path);
    else
        ADMN_SaveLogF(lpDs, kClearFileCaption, "Cant' read the %s File (%s)!", what, path);
    return false;
}

}  // namespace

// Sets the times of node's slots toward the link's other end from that direction's speed. If some
// slot toward the other end holds this link in links, only those slots are set; otherwise every
// slot toward the other end is. A slot whose distance differs from the link length is logged and
// skipped, and the others are still set. A node that is neither end fails without any change.
int32_t SPD_SetCalcNodeSpeed(int32_t node, CalcNode *calc, const LinkNodeIndex &record, int32_t link,
                             const NodeLinkIndex *links) {
    int32_t other = 0;
    uint16_t speed = 0;
    if (node == record.nodeA) {
        other = record.nodeB;
        speed = record.speedAB;
    } else if (node == record.nodeB) {
        other = record.nodeA;
        speed = record.speedBA;
    } else {
        ADMN_SaveLogF(nullptr, kSetSpeedCaption, "Node(%ld) is not in the LinkNodeIndex(NodeA:%ld-NodeB:%ld)!",
                      static_cast<long>(node), static_cast<long>(record.nodeA), static_cast<long>(record.nodeB));
        return 0;
    }
    bool by_link = false;
    if (links != nullptr)
        for (int k = 0; k < kSlotCount; ++k)
            if (calc->neighbour[k] == other && links->link[k] == link) by_link = true;
    int32_t result = 1;
    for (int k = 0; k < kSlotCount; ++k) {
        if (calc->neighbour[k] != other || (by_link && links->link[k] != link)) continue;
        if (calc->dist[k] != record.length) {
            ADMN_SaveLogF(nullptr, kSetSpeedCaption, "Data Invalid : CalcNode[%ld].Dist[%d]=%d != LinkNodeIndex.Dist=%d",
                          static_cast<long>(node), k, calc->dist[k], record.length);
            result = 0;
            continue;
        }
        // The time is SlotTime of the slot's own distance, which was just checked to equal the
        // link length.
        calc->time[k] = SlotTime(calc->dist[k], speed);
    }
    return result;
}

// Copies the time and distance of node's slot toward other, as chosen by SlotToward, into each
// slot of other's reverse record that points back to node. Returns 1 only if at least one such
// slot exists. There is no reverse array, or other is out of range, or there is no slot toward
// other: any of these gives 0.
int32_t SPD_SetReverseCalcNodeTime(LibObject *lpDs, int32_t node, int32_t other, const CalcNode &calc) {
    if (lpDs->lpReverseCalcNode == nullptr || other < 0 || other >= lpDs->lnCalcNode) return 0;
    const int32_t i = SlotToward(calc, other);
    if (i < 0) return 0;
    CalcNode &reverse = lpDs->lpReverseCalcNode[other];
    int32_t found = 0;
    for (int k = 0; k < kSlotCount; ++k) {
        if (reverse.neighbour[k] != node) continue;
        reverse.time[k] = calc.time[i];
        reverse.dist[k] = calc.dist[i];
        found = 1;
    }
    return found;
}

int32_t SPD_ChangeBothSpeedMainProc(LibObject *lpDs, int32_t link, int32_t speed_ab, int32_t speed_ba, bool in_memory,
                                    uint32_t flags) {
    // Each call opens its files anew; the batch shares one RecordFiles across rows instead.
    RecordFiles files(lpDs);
    return MainProc(lpDs, files, link, speed_ab, speed_ba, in_memory, flags);
}

bool SPD_ParseLinkSpeedRow(const char *row, bool ex, double *code, int32_t *speed_ab, int32_t *speed_ba) {
    *code = -1.0;
    *speed_ab = -1;
    *speed_ba = -1;
    const char *at = row;
    std::string field;
    bool present = false;
    if (ex) {
        if (!NextField(&at, &field, &present)) return false;
        if (present) *code = std::strtod(field.c_str(), nullptr);
    } else {
        if (!NextField(&at, &field, &present)) return false;
        const double prefecture = std::strtod(Unquoted(field).c_str(), nullptr);
        if (!NextField(&at, &field, &present)) return false;
        *code = prefecture * 10000.0 * 10000.0 * 10000.0 + std::strtod(field.c_str(), nullptr);
    }
    if (!NextField(&at, &field, &present)) return false;
    if (present) *speed_ab = SpeedField(Unquoted(field));
    if (!NextField(&at, &field, &present)) return false;
    if (present) *speed_ba = SpeedField(Unquoted(field));
    // Fields after the layout's last are not read, but still refused when too long.
    while (*at != '\0')
        if (!NextField(&at, &field, &present)) return false;
    return true;
}

int32_t ChangeSpeed(LibObject *lpDs, double from_code, double to_code, int32_t speed, uint32_t flags) {
    // A negative speed is a no-op that reports success.
    if (speed < 0) return 1;
    const bool in_memory = InMemory(lpDs);
    if ((flags & speed_flag::kMemory) && !in_memory) return 0;
    int32_t a = -1, b = -1, link = -1;
    // The codes must name two nodes joined by a link, or nothing changes.
    if (!NodesAndLink(lpDs, from_code, to_code, &a, &b, &link)) return 0;
    if (in_memory) {
        // Only direction a to b changes, so only a's slots are updated.
        if (lpDs->lpLinkNodeIndex == nullptr || link >= lpDs->lnLinkNode) return 0;
        LinkNodeIndex record = lpDs->lpLinkNodeIndex[link];
        const Direction dir = DirectionOf(&record, a, b);
        if (dir.speed == nullptr) return 0;
        Assign(record, dir.speed, dir.changed, speed, (flags & speed_flag::kMemory) ? 1 : 0, flags);
        lpDs->lpLinkNodeIndex[link] = record;
        if (!UpdateMemorySlots(lpDs, a, b, record, link)) return 0;
    }
    // The files change only with kDisk, which is a separate gate from MainProc's kMemory test.
    if (!(flags & speed_flag::kDisk)) return 1;
    RecordFiles files(lpDs);
    LinkNodeIndex record{};
    if (!files.ReadLink(link, &record)) return 0;
    const Direction dir = DirectionOf(&record, a, b);
    if (dir.speed == nullptr) return 0;
    Assign(record, dir.speed, dir.changed, speed, 0, flags);
    int32_t ok = files.SaveLink(link, record) ? 1 : 0;
    ok &= UpdateFileSlots(lpDs, files, a, record, link);
    return ok;
}

int32_t ChangeBothSpeed(LibObject *lpDs, double link_code, int32_t speed_ab, int32_t speed_ba, uint32_t flags) {
    // With neither speed requested, it returns 1 without looking the link up.
    if (speed_ab < 0 && speed_ba < 0) return 1;
    const int32_t link = LNK_GetInternalLinkCode(lpDs, link_code, nullptr);
    if (link < 0) return 0;
    const bool in_memory = InMemory(lpDs);
    if ((flags & speed_flag::kMemory) && !in_memory) return 0;
    return SPD_ChangeBothSpeedMainProc(lpDs, link, speed_ab, speed_ba, in_memory, flags);
}

int32_t ChangeSpeedBatch(LibObject *lpDs, HWND owner, const char *file, uint32_t flags, bool ex) {
    SpeedBatchParam param{lpDs, flags, file, ex};
    // The caption is shown on the modal progress dialog, which runs ChangeSpeedBatchCallBack with
    // the parameter record.
    return weq::OpenModal(owner, "道路速度変更中", 1, ChangeSpeedBatchCallBack, nullptr,
                          reinterpret_cast<char *>(&param));
}

// Returns the stored speed of direction from-to, or -1 when the nodes, the link or the chosen
// source is missing. Memory is used only under kMemory with the link loaded; otherwise kDisk reads
// the file; with neither, the result is -1.
int32_t GetSpeed(LibObject *lpDs, double from_code, double to_code, uint32_t flags) {
    int32_t a = -1, b = -1, link = -1;
    if (!NodesAndLink(lpDs, from_code, to_code, &a, &b, &link)) return -1;
    LinkNodeIndex record{};
    if ((flags & speed_flag::kMemory) && lpDs->lpLinkNodeIndex != nullptr && link < lpDs->lnLinkNode) {
        record = lpDs->lpLinkNodeIndex[link];
    } else if (flags & speed_flag::kDisk) {
        RecordFiles files(lpDs);
        if (!files.ReadLink(link, &record)) return -1;
    } else {
        return -1;
    }
    const Direction dir = DirectionOf(&record, a, b);
    return dir.speed != nullptr ? *dir.speed : -1;
}

// Looks the link up by code. Memory is used under kMemory, otherwise the file under kDisk, and the
// speeds come back packed: B->A << 16 | A->B, with -1 on any failure.
int32_t GetSpeedEx(LibObject *lpDs, double link_code, uint32_t flags) {
    const int32_t link = LNK_GetInternalLinkCode(lpDs, link_code, nullptr);
    if (link < 0) return -1;
    LinkNodeIndex record{};
    if ((flags & speed_flag::kMemory) && lpDs->lpLinkNodeIndex != nullptr && link < lpDs->lnLinkNode) {
        record = lpDs->lpLinkNodeIndex[link];
    } else if (flags & speed_flag::kDisk) {
        RecordFiles files(lpDs);
        if (!files.ReadLink(link, &record)) return -1;
    } else {
        return -1;
    }
    return static_cast<int32_t>((uint32_t{record.speedBA} << 16) | record.speedAB);
}

// Discards temporary changes by copying linknode.idx and mapcalc.dat back over the memory arrays.
// Both files are size-checked, read whole and checked again before either array is written, so a
// failure leaves memory unchanged. It ends by refreshing the reverse pointers and returns that
// result.
int32_t ClearTempSpeed(LibObject *lpDs) {
    if (lpDs->lpLinkNodeIndex == nullptr || lpDs->lpCalcNode == nullptr) return 0;
    char link_path[260], calc_path[260];
    if (!NetworkPath(lpDs, FNAME_GetLinkNodeFileName, link_path) ||
        !NetworkPath(lpDs, FNAME_GetMapCalcFileName, calc_path))
        return 0;
    if (!SameSizeOnDisk(lpDs, link_path, lpDs->lpLinkNodeIndex, lpDs->lnLinkNode, sizeof(LinkNodeIndex),
                        "LinkNodeIndex", kClearCaption))
        return 0;
    weq::WholeFile links;
    if (!ReadScratch(lpDs, link_path, "LinkNodeIndex", &links)) return 0;
    if (!SameSizeOnDisk(lpDs, calc_path, lpDs->lpCalcNode, lpDs->lnNodeLoc, sizeof(CalcNode), "CalcNode",
                        kClearCaption, false) ||
        lpDs->lnNodeLoc > lpDs->lnCalcNode)
        return 0;
    weq::WholeFile calcs;
    if (!ReadScratch(lpDs, calc_path, "CalcNode", &calcs)) return 0;
    // Both read whole (their sizes checked again: the files may have changed
    // meanwhile) before either array is touched.
    if (links.bytes != uint64_t{sizeof(LinkNodeIndex)} * static_cast<uint64_t>(lpDs->lnLinkNode) ||
        calcs.bytes != uint64_t{sizeof(CalcNode)} * static_cast<uint64_t>(lpDs->lnNodeLoc)) {
        ADMN_SaveLogF(lpDs, kClearFileCaption, "Cant' read the %s File (%s)!", "LinkNodeIndex", link_path);
        return 0;
    }
    std::memcpy(lpDs->lpLinkNodeIndex, links.As<LinkNodeIndex>(), links.bytes);
    std::memcpy(lpDs->lpCalcNode, calcs.As<CalcNode>(), calcs.bytes);
    // The slot times changed in bulk, so this is noted just as for a single change.
    NoteSlotsChanged(lpDs);
    return DijRefreshReversePointer(lpDs);
}

// Writes the memory arrays to mapcalc.dat and linknode.idx through one atomic replacement. Both
// sizes are checked before any write. The memory flags are cleared only after both files are in
// place, so a failure leaves the temporary changes still marked.
int32_t CommitTempSpeed(LibObject *lpDs) {
    if (lpDs->lpLinkNodeIndex == nullptr || lpDs->lpCalcNode == nullptr) return 0;
    char link_path[260], calc_path[260];
    if (!NetworkPath(lpDs, FNAME_GetLinkNodeFileName, link_path) ||
        !NetworkPath(lpDs, FNAME_GetMapCalcFileName, calc_path))
        return 0;
    // Both files are checked before either is written.
    if (!SameSizeOnDisk(lpDs, calc_path, lpDs->lpCalcNode, lpDs->lnNodeLoc, sizeof(CalcNode), "CalcNode",
                        kCommitCaption) ||
        lpDs->lnNodeLoc > lpDs->lnCalcNode)
        return 0;
    if (!SameSizeOnDisk(lpDs, link_path, lpDs->lpLinkNodeIndex, lpDs->lnLinkNode, sizeof(LinkNodeIndex),
                        "LinkNodeIndex", kCommitCaption))
        return 0;
    const uint64_t calc_bytes = uint64_t{sizeof(CalcNode)} * static_cast<uint64_t>(lpDs->lnNodeLoc);
    const auto write_calc = [&](weq::File &file) { return file.Write(lpDs->lpCalcNode, calc_bytes); };
    // The records go out with their temporary-change flags cleared; memory keeps
    // its flags until both files are in place.
    const auto write_links = [&](weq::File &file) {
        constexpr int32_t kPiece = 1 << 16;  // records per write (1 MiB)
        // The buffer is sized for one piece at most. For example, 100000 links are written as
        // 65536 records and then 34464.
        std::vector<LinkNodeIndex> piece(static_cast<size_t>(std::min(kPiece, lpDs->lnLinkNode)));
        for (int32_t at = 0; at < lpDs->lnLinkNode; at += kPiece) {
            const int32_t n = std::min(kPiece, lpDs->lnLinkNode - at);
            std::memcpy(piece.data(), lpDs->lpLinkNodeIndex + at, sizeof(LinkNodeIndex) * static_cast<size_t>(n));
            // Only the outgoing copy is cleared; the memory records keep their flags here.
            for (int32_t i = 0; i < n; ++i) piece[i].changedAB = piece[i].changedBA = 0;
            if (!file.Write(piece.data(), sizeof(LinkNodeIndex) * static_cast<size_t>(n))) return false;
        }
        return true;
    };
    weq::ReplaceOutcome failed;
    if (!weq::ReplaceFilesAtomically({{calc_path, write_calc}, {link_path, write_links}}, &failed)) {
        // The calc file is first in the list, so index 0 identifies it.
        const bool calc = failed.file == 0;
        const char *path = calc ? calc_path : link_path;
        if (failed.stage == weq::ReplaceStage::kCreate)
            ADMN_SaveLogF(lpDs, kCommitFileCaption, calc ? "Can't open the CalcNode File (%s)!"
                                                         : "Can't open the LinkNodeIndex File (%s)!", path);
        else
            ADMN_SaveLogF(lpDs, kCommitFileCaption, calc ? "Can't write the CalcNode File (%s)!"
                                                         : "Can't write the LinkNodeIndexFile (%s)!", path);
        return 0;
    }
    for (int32_t i = 0; i < lpDs->lnLinkNode; ++i)
        lpDs->lpLinkNodeIndex[i].changedAB = lpDs->lpLinkNodeIndex[i].changedBA = 0;
    return 1;
}

// Counts links with either direction flagged. Returns -1 when no link array is loaded. Given a
// file, it also writes a CSV listing each such link's code and its flagged speeds, with -1 for an
// unflagged direction. The file is replaced atomically, and a failed write returns -1.
int32_t CountTempSpeed(LibObject *lpDs, const char *file) {
    if (lpDs->lpLinkNodeIndex == nullptr) return -1;
    const bool listing = file != nullptr;
    // The code length is read from linkdef.dat only when codes are printed.
    const int32_t code_length = listing ? CodeLengthOf(lpDs) : kCodeLength14;
    std::string text;
    if (listing) text = "\"LINKCODE\",\"SPEEDA\",\"SPEEDB\"\r\n";
    int32_t count = 0;
    for (int32_t link = 0; link < lpDs->lnLinkNode; ++link) {
        const LinkNodeIndex &record = lpDs->lpLinkNodeIndex[link];
        if (!record.changedAB && !record.changedBA) continue;
        ++count;
        if (!listing) continue;
        char code[40], line[96];
        // The code is formatted with the network's code length, so 18-digit codes print in full.
        FormatCode(code, sizeof code, LNK_GetRealLinkCode(lpDs, link), code_length);
        std::snprintf(line, sizeof line, "%s,%d,%d\r\n", code, record.changedAB ? int{record.speedAB} : -1,
                      record.changedBA ? int{record.speedBA} : -1);
        text += line;
    }
    if (!listing) return count;
    weq::ReplaceOutcome failed;
    const auto write = [&](weq::File &out) { return out.Write(text.data(), text.size()); };
    if (!weq::ReplaceFilesAtomically({{file, write}}, &failed)) {
        if (failed.stage == weq::ReplaceStage::kCreate)
            ADMN_SaveLogF(lpDs, kCountFileCaption, "Can't open the ouput TempSpeedFile (%s)!", file);
        else
            ADMN_SaveLogF(lpDs, kCountFileCaption, "Can't write the TempSpeedFile (%s)!", file);
        return -1;
    }
    return count;
}

// Returns the real code of the link joining two node codes, or -1.0 when either node or the link
// is missing. The node numbers are not checked against maploc.dat's count here.
double GetConnectingLink(LibObject *lpDs, double code1, double code2) {
    const int32_t a = LNK_GetInternalNodeCode(lpDs, code1, nullptr);
    const int32_t b = LNK_GetInternalNodeCode(lpDs, code2, nullptr);
    if (a < 0 || b < 0) return -1.0;
    const int32_t link = LNK_GetLinkBetweenNodes(lpDs, a, b);
    if (link < 0) return -1.0;
    return LNK_GetRealLinkCode(lpDs, link);
}

}  // namespace kvr
