/*
 * Builds the right-turn weight file of a network from its node, link and shape files.
 * MM_CreateRightTurnWeight removes a stale weight file when there are no shape files. Otherwise it
 * picks memory or file reading of shape points by a trial allocation, opens the shape state and
 * runs BuildWeights. BuildWeights loads the nodes, the link codes and the node-link index, has
 * MM_RightTurnWeightMain set the bits, and saves them. Each failing helper sets the message for
 * the one error report and returns false at once.
 */
#include "builder/right_turn_weight.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/later_steps.h"
#include "builder/network_blocks.h"
#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "formats/slots.h"
#include "platform/file.h"
#include "roadnet/right_turn.h"
#include "utility/paths.h"

namespace kvr {
namespace {

// The caption of every report raised by MM_CreateRightTurnWeight.
constexpr char kFatalCaption[] = "Fatal Error in MM_CreateRightTurnWeight";

// The first failure's message of the step.
class Failure {
public:
    // Each call replaces the text. vsnprintf cuts a message longer than 599 characters and keeps
    // the terminator.
    void Set(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text_, sizeof text_, format, args);
        va_end(args);
    }
    const char *Text() const { return text_; }

private:
    // Stays empty until Set is called.
    char text_[600] = {};
};

// Records of a file by its size; 0 when it is missing or holds no whole record, or
// more records than a 32-bit count holds.
int32_t RecordsOf(const std::string &path, uint64_t record_bytes) {
    const int64_t n = FileRecordCount(path, record_bytes);
    // Counts above INT32_MAX - 16 come back as 0, so callers treat an oversized file like a
    // missing one.
    return n > INT32_MAX - 16 ? 0 : static_cast<int32_t>(n);
}

// A network file read whole with its size + 64 bytes of room; at least one record.
bool LoadWhole(const std::string &path, uint64_t record_bytes, WholeFile *out, Failure *failure) {
    // A missing or empty file, or one shorter than a record, gets the same message as a failed
    // allocation, which the tests match word for word.
    if (RecordsOf(path, record_bytes) < 1) {
        failure->Set("Can't find the file / allcate the memory : %s", path.c_str());
        return false;
    }
    switch (ReadWholeFile(path, 64, out)) {
        case WholeResult::kOk:
            return true;
        case WholeResult::kOpenFailed:
            failure->Set("Can't open the file : %s", path.c_str());
            return false;
        case WholeResult::kAllocFailed:
            failure->Set("Can't find the file / allcate the memory : %s", path.c_str());
            return false;
        case WholeResult::kReadFailed:
            // A read failure leaves the switch and takes the read message below.
            break;
    }
    failure->Set("Can't read the file : %s", path.c_str());
    return false;
}

// Writes the weights anew. A file cut short by a failed write is removed, so the
// loader never takes half a table for the whole.
bool SaveWeights(const std::string &path, const RtWeight *weights, int32_t node_count, Failure *failure) {
    File file;
    if (!file.Open(path, File::kCreate)) {
        failure->Set("Can't open the output file : %s", path.c_str());
        return false;
    }
    // Only node_count records are written, not the spare records allocated beyond them. The file
    // is then 8 bytes per node, as the tests check.
    if (!file.Write(weights, static_cast<size_t>(node_count) * sizeof(RtWeight))) {
        // The file is closed before it is deleted so the cut file is not held open while it is
        // removed.
        file.Close();
        plat::DeleteFile(path.c_str());
        failure->Set("Can't write the output file : %s", path.c_str());
        return false;
    }
    return true;
}

// The step between the shape state's opening and closing; false with the message.
bool BuildWeights(const std::string &folder, const char *ini, const ShapeState *shapes, Failure *failure) {
    WholeFile calc;
    const std::string calc_path = weq::JoinPath(folder, kMapCalcFile);
    if (!LoadWhole(calc_path, sizeof(CalcNode), &calc, failure)) return false;
    // Integer division drops any trailing partial record of the calc file.
    const auto node_count = static_cast<int32_t>(calc.bytes / sizeof(CalcNode));

    const std::string draw_path = weq::JoinPath(folder, kMapDrawFile);
    // The link count comes from the draw file's size, and the codes array gets 8 spare entries
    // beyond it.
    const int32_t link_count = RecordsOf(draw_path, sizeof(DrawMap));
    PageArray<double> codes;
    if (link_count < 1 || !codes.Allocate(static_cast<uint64_t>(link_count) + 8)) {
        failure->Set("Can't find the file / allcate the memory : %s", draw_path.c_str());
        return false;
    }
    if (!MM_SUB_LoadLinkCodes(link_count, codes.get(), ini)) {
        failure->Set("Fatal Error occured in MM_SUB_LoadLinkCodes, num rec = %d", link_count);
        return false;
    }

    WholeFile node_links;
    if (!LoadWhole(weq::JoinPath(folder, kNodeLinkIndexFile), sizeof(NodeLinkIndex), &node_links, failure)) return false;
    // Only the nodes that have both their adjacency and their slots' links.
    const auto slot_nodes = static_cast<int32_t>(node_links.bytes / sizeof(NodeLinkIndex));

    PageArray<RtWeight> weights;
    if (!weights.Allocate(static_cast<uint64_t>(node_count) + 10)) {
        failure->Set("Can't allocate the memory for the RtWeight, size=%ld", 8L * node_count + 16);
        return false;
    }
    // Only nodes present in both the calc file and the node-link index are processed. Weights of
    // the calc nodes beyond that are still saved at 313.
    if (!MM_RightTurnWeightMain(std::min(node_count, slot_nodes), calc.As<CalcNode>(), weights.get(),
                                node_links.As<NodeLinkIndex>(), link_count, codes.get(), shapes, folder.c_str())) {
        failure->Set("Internal logic error in MM_RightTurnWeightMain");
        return false;
    }
    // The path is built in the network folder, and SaveWeights reports its own open or write
    // failure.
    return SaveWeights(weq::JoinPath(folder, kRtWeightFile), weights.get(), node_count, failure);
}

}  // namespace

int MM_SUB_IsMemoryOperation(const char *ini) {
    const std::string folder = GetCalcMapDir(ini);
    // Without shape files the step keeps file reading, and MM_CreateRightTurnWeight never gets
    // this far.
    if (!SHAPE_IsShapeFilesExist(folder.c_str())) return 0;
    ShapeState trial{};
    // The trial open in memory mode holds the shape points while the blocks below are tried, so
    // success means everything fits together.
    if (!SHAPE_OpenShape(&trial, folder.c_str(), 1)) return 0;
    auto bytes_of = [&](const char *name) {
        // A missing file's negative size becomes 0, which then stops the trials at the record
        // check.
        return static_cast<uint64_t>(std::max<int64_t>(weq::FileSize(weq::JoinPath(folder, name)), 0));
    };
    const uint64_t calc_bytes = bytes_of(kMapCalcFile);
    const uint64_t draw_bytes = bytes_of(kMapDrawFile);
    const uint64_t slot_bytes = bytes_of(kNodeLinkIndexFile);
    // Four trial blocks, for example: a 1,000-byte calc file asks 2,032 bytes for its first block
    // and 16 × (records + 2) for its last.
    const struct {
        uint64_t file_bytes, record_bytes, block_bytes;
    } trials[] = {
        {calc_bytes, sizeof(CalcNode), 2 * calc_bytes + 32},
        {draw_bytes, sizeof(DrawMap), 16 * (draw_bytes / sizeof(DrawMap) + 2)},
        {slot_bytes, sizeof(NodeLinkIndex), 2 * slot_bytes + 32},
        {calc_bytes, sizeof(CalcNode), 16 * (calc_bytes / sizeof(CalcNode) + 2)},
    };
    void *blocks[4] = {};
    int had = 0;
    for (const auto &t : trials) {
        // A file without a whole record ends the trials, so the result is 0.
        if (t.file_bytes / t.record_bytes < 1) break;
        blocks[had] = weq::AllocMem(t.block_bytes);
        if (blocks[had] == nullptr) break;
        ++had;
    }
    // Every slot is passed to FreeMem. Slots the loop never reached hold nullptr.
    for (void *block : blocks) weq::FreeMem(block);
    SHAPE_CloseShape(&trial);
    // 1 only when all four blocks were allocated.
    return had == 4 ? 1 : 0;
}

int MM_SUB_LoadLinkCodes(int32_t link_count, double *codes, const char *ini) {
    const std::string path = weq::JoinPath(GetCalcMapDir(ini), kMapDrawFile);
    File file;
    if (!file.Open(path, File::kRead)) {
        // -1 marks a file whose attributes cannot be read, as the tests expect for a missing draw
        // file. Otherwise it gives the size, clamped at 0.
        const long size =
            plat::GetFileAttributes(path.c_str()) == plat::INVALID_FILE_ATTRIBUTES ? -1L : static_cast<long>(std::max<int64_t>(weq::FileSize(path), 0));
        char text[600];
        std::snprintf(text, sizeof text, "Can't open the file : %s, lnSize=%ld", path.c_str(), size);
        ReportError(nullptr, text, "Fatal Error in MM_SUB_LoadLinkCodes");
        return 0;
    }
    // Reads 4,096 records per file read, and the returned pointer is used before the next Next.
    RecordStream<DrawMap> records(file);
    for (int32_t i = 0; i < link_count; ++i) {
        const DrawMap *record = records.Next();
        // A short file ends the loop and leaves codes[i..link_count) unchanged. The function still
        // returns 1.
        if (record == nullptr) break;
        // Copies only the first sizeof(double) bytes of each draw record as its code.
        std::memcpy(&codes[i], record, sizeof codes[i]);
    }
    return 1;
}

int MM_RightTurnWeightMain(int32_t node_count, const CalcNode *nodes, RtWeight *out, const NodeLinkIndex *node_links,
                           int32_t link_count, const double *codes, const ShapeState *shapes,
                           const char *network_folder) {
    // The turn limits are read once for all nodes of this call.
    const TurnLimits limits = ReadTurnLimits(network_folder);
    for (int32_t a = 0; a < node_count; ++a) {
        // Zeroing first means nodes skipped below, and slots never set, end as 0 bytes.
        std::memset(&out[a], 0, sizeof out[a]);
        const CalcNode &node = nodes[a];
        int used = 0;
        while (used < kSlotCount && node.neighbour[used] != -1) ++used;
        if (used <= 2) continue;
        // Each slot's shape is read once; a slot toward a neighbour that an earlier
        // slot also reaches takes that slot's link, as the single test does.
        EndSegments ends[kSlotCount] = {};
        for (int s = 0; s < used; ++s) {
            // SlotToward gives the first slot whose neighbour matches, so first < s marks a later
            // link to an already reached neighbour.
            const int first = SlotToward(node, node.neighbour[s]);
            double code = 0.0;
            if (first < s)
                ends[s] = ends[first];
            else if (SlotLinkCode(node_links[a], s, link_count, nullptr, codes, &code))
                ends[s] = ReadLinkEnds(code, shapes);
        }
        for (int s = 0; s < used; ++s)
            for (int t = 0; t < used; ++t)
                if (JudgeTurn(ends[s], ends[t], limits)) out[a].from[s] |= static_cast<uint8_t>(0x80u >> t);
    }
    // Returns 1 whatever the judgements were.
    return 1;
}

int MM_CreateRightTurnWeight(HWND owner, const char *ini) {
    const std::string folder = GetCalcMapDir(ini);
    if (!SHAPE_IsShapeFilesExist(folder.c_str())) {
        // Weights of an earlier build must not pass for this network's.
        const std::string stale = weq::JoinPath(folder, kRtWeightFile);
        // Deletes only an existing file. A failed delete is the one way this no-shape path can
        // fail.
        if (plat::GetFileAttributes(stale.c_str()) != plat::INVALID_FILE_ATTRIBUTES &&
            !plat::DeleteFile(stale.c_str())) {
            char text[600];
            std::snprintf(text, sizeof text, "Can't delete the file : %s", stale.c_str());
            LogLine(" *** Creating Right Turn Weight : End ERROR *** ");
            ReportError(owner, text, kFatalCaption, kStyleStop);
            return 0;
        }
        return 1;
    }
    // 1 keeps the shape points in memory, and 0 reads them from the shape file on demand.
    const int memory = MM_SUB_IsMemoryOperation(ini);
    LogLine(memory ? " *** Creating Right Turn Weight : Memory Operation *** "
                   : " *** Creating Right Turn Weight : File Operation ");

    Failure failure;
    bool ok = false;
    // The shape state is allocated with AllocMem and freed at 428 on every path.
    auto *state = static_cast<ShapeState *>(weq::AllocMem(sizeof(ShapeState)));
    if (state == nullptr) {
        failure.Set("Can't allocate the memory for the shape holder : size=%d", static_cast<int>(sizeof(ShapeState)));
    } else if (!SHAPE_OpenShape(state, folder.c_str(), memory)) {
        failure.Set("Can't open the shape in %s", folder.c_str());
    } else {
        ok = BuildWeights(folder, ini, state, &failure);
        // Closed only after a successful open. A failed open leaves nothing to close.
        SHAPE_CloseShape(state);
    }
    weq::FreeMem(state);

    if (ok) {
        LogLine(" *** Creating Right Turn Weight : End OK *** ");
        return 1;
    }
    LogLine(" *** Creating Right Turn Weight : End ERROR *** ");
    // One report per failed run, with the one message Failure holds.
    ReportError(owner, failure.Text(), kFatalCaption, kStyleStop);
    return 0;
}

// Same result as MM_CreateRightTurnWeight.
int CreateRightTurnWeight(HWND owner, const char *ini) { return MM_CreateRightTurnWeight(owner, ini); }

}  // namespace kvr
