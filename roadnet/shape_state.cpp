// The shape state of a loaded network: open, attach, close, and the lookup of one
// link's points.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/ini.h"
#include "roadnet/lib_object.h"
#include "roadnet/shape_files.h"
#include "utility/file_io.h"
#include "utility/index_search.h"
#include "utility/paths.h"

namespace kvr {
namespace {

// This is the place name that error reports from SHAPE_OpenShape carry.
constexpr char kOpenPlace[] = "File Error in SHAPE_OpenShape";
// Link codes at or above this value never get a shape; both lookups return -1 for them.
constexpr double kDummyLinkCodes = 99000000000000.0;

std::string InFolder(const char *folder, const char *name) { return weq::JoinPath(folder ? folder : "", name); }

// Reads the whole file into a new block; nullptr on failure (the reason logged).
void *ReadWhole(const std::string &path, int64_t size, const char *alloc_text, const char *read_text) {
    weq::WholeFile whole;
    // The size measured earlier must match the bytes read, so a file that changed between the two
    // steps is refused.
    const weq::WholeResult result = weq::ReadWholeFile(path, 0, &whole);
    char text[600];
    if (result == weq::WholeResult::kAllocFailed) {
        std::snprintf(text, sizeof text, alloc_text, static_cast<long>(size));
        SHAPE_ErrorMessage(nullptr, text, "Memory Error in SHAPE_OpenShape", 0x10);
        return nullptr;
    }
    if (result != weq::WholeResult::kOk || whole.bytes != static_cast<uint64_t>(size)) {
        std::snprintf(text, sizeof text, read_text, path.c_str());
        SHAPE_ErrorMessage(nullptr, text, kOpenPlace, 0x10);
        return nullptr;
    }
    // The caller owns the returned block; SHAPE_CloseShape frees it with weq::FreeMem.
    return whole.block.Release();
}

// weq::SearchFirst of each code in the index, step for step the same halving, the
// searches of a group taken in turn at each step so that their reads of the
// index overlap instead of waiting one for the other.
void SearchFirstOfEach(const double *codes, size_t n, const ShapeIndex *index, int32_t count, int32_t *at) {
    constexpr size_t kGroup = 16;
    for (size_t g = 0; g < n; g += kGroup) {
        const size_t m = std::min(kGroup, n - g);
        int32_t lo[kGroup], hi[kGroup];
        for (size_t k = 0; k < m; ++k) {
            lo[k] = 0;
            hi[k] = count;
        }
        // Each code finds the lower bound of equal codes. For the index 10, 20, 20, 30 and the
        // code 20, mid goes 2, 1, 0 and lo ends at 1, the first of the two 20s.
        for (bool more = count > 0; more;) {
            more = false;
            for (size_t k = 0; k < m; ++k) {
                if (lo[k] >= hi[k]) continue;
                const int32_t mid = lo[k] + (hi[k] - lo[k]) / 2;
                // Not below the code goes left, as does a code that is no number.
                if (codes[g + k] > index[mid].code) lo[k] = mid + 1;
                else hi[k] = mid;
                more = more || lo[k] < hi[k];
            }
        }
        // A code that is missing, or is NaN (which sends lo to 0 and matches nothing), gives -1.
        for (size_t k = 0; k < m; ++k) at[g + k] = lo[k] < count && index[lo[k]].code == codes[g + k] ? lo[k] : -1;
    }
}

// Formats the path into the message and reports it with SHAPE_ErrorMessage.
void Log(const char *format, const std::string &path, const char *place) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    SHAPE_ErrorMessage(nullptr, text, place, 0x10);
}

}  // namespace

// Returns 1 only when the index, data and information files can all be opened for reading;
// otherwise it returns 0.
int32_t SHAPE_IsShapeFilesExist(const char *folder) {
    for (const char *name : {kShapeIndexFile, kShapeDataFile, kShapeInfoFile}) {
        if (!weq::File(InFolder(folder, name), weq::File::kReadAt).IsOpen()) return 0;
    }
    return 1;
}

int32_t SHAPE_OpenShape(ShapeState *state, const char *folder, int32_t points_in_memory) {
    if (state == nullptr) return 0;
    // Closing first frees anything the state held and zeroes it, so each failure below can return
    // with a clean state.
    SHAPE_CloseShape(state);
    const std::string index_path = InFolder(folder, kShapeIndexFile);
    const int64_t index_size = weq::FileSize(index_path);
    if (index_size < 1) {
        Log("Can't find the shape index file (%s) !", index_path, kOpenPlace);
        return 0;
    }
    // A creation that stopped leaves the index unsorted and no counts: its lookups
    // would be wrong, so such files are not taken.
    const std::string info_path = InFolder(folder, kShapeInfoFile);
    // The record count rounds down, so a trailing partial record is not counted against NumRec.
    const int64_t records = index_size / static_cast<int64_t>(sizeof(ShapeIndex));
    if (plat::GetPrivateProfileInt("INFORMATION", "NumRec", -1, info_path.c_str()) != records) {
        Log("The shape index (%s) is not finished !", index_path, kOpenPlace);
        return 0;
    }
    const std::string data_path = InFolder(folder, kShapeDataFile);
    const int64_t data_size = weq::FileSize(data_path);
    // The index's byte offsets are int32: larger files cannot be addressed.
    if (index_size > INT32_MAX || data_size > INT32_MAX) {
        Log("The shape files (%s) are larger than 2 GiB !", data_path, kOpenPlace);
        return 0;
    }
    auto *index = static_cast<ShapeIndex *>(
        ReadWhole(index_path, index_size, "Can't allocate the memory for the shape index, size=%ld",
                  "Can't open / read the shape index DBL (%s) !"));
    if (index == nullptr) return 0;
    state->index = index;
    // From here on the state owns the index, so later failures must call SHAPE_CloseShape to free
    // it.
    state->indexCount = static_cast<int32_t>(index_size / static_cast<int64_t>(sizeof(ShapeIndex)));

    if (data_size < 1) {
        Log("Can't find the shape data file (%s) !", data_path, kOpenPlace);
        SHAPE_CloseShape(state);
        return 0;
    }
    state->pointCount = static_cast<int32_t>(data_size / static_cast<int64_t>(sizeof(ShapePoint)));
    // Every record's points lie inside whole points of the data, and the data
    // holds the number of points that the information file gives.
    bool agrees = data_size % static_cast<int64_t>(sizeof(ShapePoint)) == 0 &&
                  plat::GetPrivateProfileInt("INFORMATION", "NumShape", -1, info_path.c_str()) ==
                      static_cast<UINT>(state->pointCount);
    // The counts add up to the points as well: a record whose count was lost
    // would leave points of the data to no link.
    int64_t counted = 0;
    // The loop stops at the first entry that fails ShapeEntryFits, so later entries are neither
    // checked nor counted.
    for (int32_t i = 0; agrees && i < state->indexCount; ++i) {
        const ShapeIndex &entry = index[i];
        agrees = ShapeEntryFits(entry, state->pointCount);
        counted += entry.count;
    }
    agrees = agrees && counted == state->pointCount;
    // Lookups of many codes in ascending order may then go on from the last one found.
    state->indexSorted = 1;
    // A code that differs from itself (NaN) or a code below its predecessor marks the index
    // unsorted. Equal neighbouring codes are allowed.
    for (int32_t i = 0; state->indexSorted && i < state->indexCount; ++i) {
        state->indexSorted = index[i].code == index[i].code && (i == 0 || !(index[i].code < index[i - 1].code));
    }
    // indexSorted is worked out before this check, but a failed state is closed and zeroed anyway.
    if (!agrees) {
        Log("The shape index (%s) does not agree with the shape data !", index_path, kOpenPlace);
        SHAPE_CloseShape(state);
        return 0;
    }
    // With points in memory, every lookup is a copy. Otherwise a handle is kept and each lookup
    // reads at the entry's byte offset.
    if (points_in_memory) {
        auto *points = static_cast<ShapePoint *>(
            ReadWhole(data_path, data_size, "Can't allocate the memory for the shape data, size=%ld",
                      "Can't open / read the shape data (%s) !"));
        if (points == nullptr) {
            SHAPE_CloseShape(state);
            return 0;
        }
        state->points = points;
    } else {
        state->file = weq::File(data_path, weq::File::kReadAt).Release();
        if (state->file == nullptr) {
            Log("Can't open the shape data (%s) !", data_path, kOpenPlace);
            SHAPE_CloseShape(state);
            return 0;
        }
    }
    return 1;
}

int32_t SHAPE_AttachShape(ShapeState *state, const ShapeState *source, const char *folder) {
    if (state == nullptr || source == nullptr) return 0;
    SHAPE_CloseShape(state);
    state->indexCount = source->indexCount;
    state->index = source->index;
    state->pointCount = source->pointCount;
    state->points = source->points;
    // The index and points belong to the source, so the source must stay open while this state
    // uses them; shared keeps SHAPE_CloseShape from freeing them.
    state->shared = 1;
    // A source that keeps its points in memory needs no file. Otherwise this state opens its own
    // handle to the data.
    if (source->file == nullptr) return 1;
    const std::string data_path = InFolder(folder, kShapeDataFile);
    state->file = weq::File(data_path, weq::File::kReadAt).Release();
    // On failure the state still holds the shared pointers with shared set.
    if (state->file == nullptr) {
        Log("Can't open the shape data (%s) !", data_path, "File Error in SHAPE_AttachShape");
        return 0;
    }
    return 1;
}

int32_t SHAPE_CloseShape(ShapeState *state) {
    if (state == nullptr) return 0;
    // A shared state frees neither the index nor the points; its own file handle is closed either
    // way.
    if (!state->shared) {
        if (state->index != nullptr) weq::FreeMem(state->index);
        if (state->points != nullptr) weq::FreeMem(state->points);
    }
    if (state->file != nullptr) plat::CloseHandle(state->file);
    std::memset(state, 0, sizeof *state);
    // This always returns 0, whether or not anything was open.
    return 0;
}

int32_t SHAPE_GetLinkShape(double code, int32_t max_points, ShapePoint *out, const ShapeState *state) {
    if (code >= kDummyLinkCodes) return -1;
    if (state == nullptr || state->index == nullptr || state->indexCount < 1) return -1;
    // weq::SearchFirst is handed the index reinterpreted as a WeqCommonIndex array.
    int32_t at = weq::SearchFirst(code, state->indexCount, reinterpret_cast<const WeqCommonIndex *>(state->index));
    if (at < 0) return -1;
    const ShapeIndex &entry = state->index[at];
    // The record must lie inside the shape data: a damaged index gives no shape.
    const int64_t first = entry.offset / static_cast<int64_t>(sizeof(ShapePoint));
    if (entry.offset < 0 || entry.count < 0 || first + entry.count > state->pointCount) return -1;
    // n is the lesser of max_points and the entry's count, and never below 0. For example,
    // max_points 10 and count 25 give n = 10, the first 10 points.
    const int32_t n = std::max(0, std::min(max_points, entry.count));
    // When n is 0 the function returns before out is used, so out may be null when max_points is 0
    // or below, or when the entry has no points.
    if (n == 0) return 0;
    if (out == nullptr) return -1;
    if (state->points != nullptr) {
        std::memcpy(out, state->points + first, static_cast<size_t>(n) * sizeof(ShapePoint));
        return n;
    }
    if (state->file == nullptr) return -1;
    const size_t want = static_cast<size_t>(n) * sizeof(ShapePoint);
    // The read starts at the entry's byte offset in the data file and asks for exactly n points.
    return weq::ReadAt(state->file, entry.offset, out, want) ? n : -1;
}

bool SHAPE_GetLinkShapes(const double *codes, size_t count, int32_t max_points, const ShapeState *state,
                         ShapeBatch *out) try {
    // Every code starts as -1 with begin 0, and it stays that way unless a lookup below succeeds.
    out->begin.assign(count, 0);
    out->result.assign(count, -1);
    std::vector<int64_t> offset(count, 0);
    if (state == nullptr || state->index == nullptr || state->indexCount < 1) return true;
    std::vector<int32_t> found(count, -1);
    SearchFirstOfEach(codes, count, state->index, state->indexCount, found.data());
    size_t total = 0;
    // The first pass lays the results out back to back. With counts 3, missing, 2, result becomes
    // 3, -1, 2, begin becomes 0, 0, 3, and total is 5.
    for (size_t i = 0; i < count; ++i) {
        // As SHAPE_GetLinkShape, up to the copy.
        if (codes[i] >= kDummyLinkCodes) continue;
        const int32_t at = found[i];
        if (at < 0) continue;
        const ShapeIndex &entry = state->index[at];
        const int64_t first = entry.offset / static_cast<int64_t>(sizeof(ShapePoint));
        if (entry.offset < 0 || entry.count < 0 || first + entry.count > state->pointCount) continue;
        const int32_t n = std::max(0, std::min(max_points, entry.count));
        // With neither points in memory nor a file, a non-empty shape cannot be fetched, so the
        // code stays at -1.
        if (n > 0 && state->points == nullptr && state->file == nullptr) continue;
        out->result[i] = n;
        out->begin[i] = total;
        offset[i] = entry.offset;
        total += static_cast<size_t>(n);
    }
    out->points.resize(total);
    // There is one flag per code, all false at first. The copy path sets a flag directly, and each
    // range read is given the address of its flag.
    std::unique_ptr<bool[]> ok(new bool[count]());
    std::vector<weq::RangeRead> wants;
    for (size_t i = 0; i < count; ++i) {
        if (out->result[i] <= 0) continue;
        ShapePoint *to = out->points.data() + out->begin[i];
        const size_t bytes = static_cast<size_t>(out->result[i]) * sizeof(ShapePoint);
        if (state->points != nullptr) {
            std::memcpy(to, state->points + offset[i] / static_cast<int64_t>(sizeof(ShapePoint)), bytes);
            ok[i] = true;
        } else {
            wants.push_back({offset[i], static_cast<int64_t>(bytes), to, &ok[i]});
        }
    }
    // All file reads are passed to weq::ReadRanges as one list.
    if (!wants.empty()) weq::ReadRanges(state->file, &wants);
    for (size_t i = 0; i < count; ++i) {
        // Any shape whose flag is still false ends as -1. A result of 0 keeps begin at the running
        // total and copies nothing.
        if (out->result[i] > 0 && !ok[i]) out->result[i] = -1;
    }
    return true;
} catch (const std::bad_alloc &) {
    return false;
}

void SHAPE_OrientShape(double x, double y, int32_t count, ShapePoint *points) {
    // (0, 0) means no reference point, and fewer than two points cannot be reversed.
    if ((x == 0.0 && y == 0.0) || points == nullptr || count < 2) return;
    auto distance = [x, y](const ShapePoint &p) {
        // Point coordinates are in millionths of a degree and are turned into degrees before they
        // are compared with x and y.
        double dx = p.x / 1000000.0 - x, dy = p.y / 1000000.0 - y;
        return dx * dx + dy * dy;
    };
    // The points are reversed so that the end nearer to (x, y) comes first; on a tie the order
    // stays.
    if (distance(points[0]) > distance(points[count - 1])) std::reverse(points, points + count);
}

int32_t SHAPE_OpenObjectShape(LibObject *object, int32_t points_in_memory) {
    if (object == nullptr) return 0;
    if (object->lpShape == nullptr) {
        // The state is allocated and zeroed only on first use; an existing state is reused, since
        // SHAPE_OpenShape closes it first.
        object->lpShape = static_cast<ShapeState *>(weq::AllocMem(sizeof(ShapeState)));
        if (object->lpShape == nullptr) return 0;
        std::memset(object->lpShape, 0, sizeof(ShapeState));
    }
    if (SHAPE_OpenShape(object->lpShape, object->szWorkDir, points_in_memory)) return 1;
    // On failure the whole state is freed and lpShape is set back to null.
    SHAPE_CloseObjectShape(object);
    return 0;
}

int32_t SHAPE_AttachObjectShape(LibObject *object, const LibObject *source) {
    if (object == nullptr || source == nullptr || source->lpShape == nullptr) return 0;
    if (object->lpShape == nullptr) {
        object->lpShape = static_cast<ShapeState *>(weq::AllocMem(sizeof(ShapeState)));
        if (object->lpShape == nullptr) return 0;
        std::memset(object->lpShape, 0, sizeof(ShapeState));
    }
    // The data file is opened again from the source's work folder, not from this object's folder.
    if (SHAPE_AttachShape(object->lpShape, source->lpShape, source->szWorkDir)) return 1;
    SHAPE_CloseObjectShape(object);
    return 0;
}

int32_t SHAPE_CloseObjectShape(LibObject *object) {
    if (object == nullptr || object->lpShape == nullptr) return 0;
    SHAPE_CloseShape(object->lpShape);
    // After SHAPE_CloseShape the block itself is freed, so lpShape must not be used after this;
    // the function always returns 0.
    weq::FreeMem(object->lpShape);
    object->lpShape = nullptr;
    return 0;
}

}  // namespace kvr
