// Parameter files: the text sources ("code dB dL" in arc seconds after a fixed
// header) turned into blocks, and the builders that write ItrfParam.dat. A build
// goes to a temporary file beside the output that replaces the output only when
// every block was written, so a failed build leaves no partial file behind.
#include "utility/datum_param_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "platform/file.h"
#include "utility/asc_records.h"
#include "utility/datum_mesh.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/logs.h"
#include "utility/paths.h"

namespace weq {
namespace {

// Shifts are read in arc seconds while cell corners are in degrees, so a shift is divided by this
// before it is added. A dL of -8.0 moves a corner by -8/3600, about -0.00222 degrees.
constexpr double kSecondsPerDegree = 3600.0;

// Log lines read as the caller's name, a colon, the reason, then the path in square brackets. A
// null path leaves the brackets empty.
void LogBuildFailure(const char *who, const std::string &why, const char *path) {
    const std::string line = std::string(who) + ": " + why + " [" + (path != nullptr ? path : "") + "]";
    WeqWriteLogLine(nullptr, kLogLocal, kToolsLogFolder, line.c_str(), 1);
}

// std::from_chars accepts no leading plus, so one is dropped here: "+12.5" becomes "12.5". A lone
// "+" and "+-3" are left as they are, so the parse that follows rejects them.
std::string_view WithoutPlus(std::string_view text) {
    return text.size() > 1 && text[0] == '+' && text[1] != '-' ? text.substr(1) : text;
}

// The whole field must be an int32. Trailing characters fail the end check, and a value past 32
// bits such as 5339454600 makes from_chars report an error.
bool ParseCode(std::string_view text, int32_t *code) {
    text = WithoutPlus(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *code);
    return error == std::errc() && end == text.data() + text.size();
}

// As with codes, the whole field must be consumed, so "1.0x" is refused.
bool ParseSeconds(std::string_view text, double *value) {
    text = WithoutPlus(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // "nan" and "inf" read as numbers but would poison every shift near them.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Only the first three fields are read, so a fourth is ignored, such as the empty one a trailing
// blank makes. An empty line, or one starting with a blank, yields an empty code field, which
// ParseCode refuses.
bool ParseRecord(const char *line, WeqParamRecord *record) {
    std::string_view code, dB, dL;
    return WeqGetBlankField(line, 0, &code) && WeqGetBlankField(line, 1, &dB) && WeqGetBlankField(line, 2, &dL) &&
           ParseCode(code, &record->code) && ParseSeconds(dB, &record->dB) && ParseSeconds(dL, &record->dL);
}

// The buffer is cleared before each read. Any outcome other than a full record, end of file
// included, counts as failure. The test shows a 511-character line is read and a 512-character one
// is refused.
bool ReadLine(HANDLE file, char *line) {
    std::memset(line, 0, kParamLineBytes);
    return ReadAscRecord(file, line, kParamLineBytes) == RecordRead::Record;
}

// Ascending code order, which both the duplicate check and the binary search in FindParamRecord
// rely on.
bool ByCode(const WeqParamRecord &a, const WeqParamRecord &b) { return a.code < b.code; }

// Records are encoded at most 100000 at a time into the shared buffer, so the buffer never holds
// more than one piece. For example, 250000 records go out as 100000, 100000 and 50000. A count of
// zero writes nothing and succeeds.
bool WriteRecords(HANDLE file, const WeqParamRecord *records, int32_t count, std::vector<unsigned char> *buffer) {
    constexpr int32_t kPiece = 100000;
    for (int32_t done = 0; done < count;) {
        const int32_t piece = std::min(count - done, kPiece);
        buffer->resize(static_cast<size_t>(piece) * kParamRecordBytes);
        for (int32_t i = 0; i < piece; ++i)
            EncodeParamRecord(records[done + i], buffer->data() + static_cast<size_t>(i) * kParamRecordBytes);
        if (!WriteAll(file, buffer->data(), buffer->size())) return false;
        done += piece;
    }
    return true;
}

// Moves the finished temporary file onto the output, replacing what was there.
bool ReplaceOutput(const std::string &temporary, const char *output) {
    // False when either path cannot be resolved or the rename fails; the caller then deletes the
    // temporary file.
    std::string from, to;
    return plat::ResolvePath(temporary.c_str(), &from) && plat::ResolvePath(output, &to) &&
           std::rename(from.c_str(), to.c_str()) == 0;
}

// One text input: its path and how many header lines come before its records.
struct TextSource {
    const char *path;
    int32_t header_lines;
};

// Writes one block per text source into the output; 1 only when all were written.
int32_t BuildParamFile(const char *who, const TextSource *sources, int32_t count, const char *output,
                       int32_t version) {
    // A null source or output path returns 0 without a log line, before any file is created.
    for (int32_t i = 0; i < count; ++i)
        if (sources[i].path == nullptr) return 0;
    if (output == nullptr || output[0] == '\0') return 0;
    // A name longer than kLongestOutputName (519) characters is refused; the test uses a
    // 520-character leaf name.
    if (std::strlen(output) > kLongestOutputName) {
        LogBuildFailure(who, "output name too long", nullptr);
        return 0;
    }
    // The output is replaced by a rename, which would not ask whether the file
    // may be written: a read-only output (or a folder) is refused as opening it
    // for writing would be.
    const DWORD attributes = plat::GetFileAttributes(output);
    // INVALID_FILE_ATTRIBUTES means the output does not exist yet, which is allowed.
    if (attributes != plat::INVALID_FILE_ATTRIBUTES &&
        (attributes & (plat::FILE_ATTRIBUTE_READONLY | plat::FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        LogBuildFailure(who, "cannot write the output", output);
        return 0;
    }
    // The temporary file goes into the output's folder, or into the current one when the output
    // has no folder part, so the final rename stays within that folder. A folder that does not
    // exist makes GetTempFileName fail.
    std::string folder;
    SplitPath(output, &folder, nullptr);
    char temporary[kPathSize] = {};
    if (plat::GetTempFileName(folder.empty() ? "." : folder.c_str(), "itp", 0, temporary) == 0) {
        LogBuildFailure(who, "cannot create the output", output);
        return 0;
    }
    // GetTempFileName has already created the file; CREATE_ALWAYS opens it again for writing,
    // unshared and at zero length.
    HANDLE file = plat::CreateFile(temporary, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    if (file == plat::INVALID_HANDLE_VALUE) {
        plat::DeleteFile(temporary);
        LogBuildFailure(who, "cannot create the output", output);
        return 0;
    }
    bool written = true;
    // Each source is loaded, written and released before the next is read, so at most one block is
    // in memory at a time. A failed load has already logged its own reason and ends the loop.
    for (int32_t i = 0; i < count && written; ++i) {
        WeqParamBlock block;
        written = WeqLoadParamText(sources[i].path, sources[i].header_lines, version, who, &block);
        if (!written) break;
        written = WeqWriteParamBlock(file, block);
        ReleaseParamBlock(&block);
        if (!written) LogBuildFailure(who, "write failed", output);
    }
    // The flush comes first in the expression so that it still runs after a failed write.
    written = plat::FlushFileBuffers(file) && written;
    plat::CloseHandle(file);
    // Only a fully written file replaces the output; until then an existing output keeps its old
    // contents.
    if (written && !ReplaceOutput(temporary, output)) {
        LogBuildFailure(who, "cannot replace the output", output);
        written = false;
    }
    // Any failure removes the temporary file, so a failed build leaves only what was there before.
    if (!written) plat::DeleteFile(temporary);
    return written ? 1 : 0;
}

}  // namespace

// Only the space character separates fields, so a tab stays inside a field. Tracing " a": field 0
// runs from the leading blank to itself and is empty, the blanks are skipped, and field 1 is "a".
// Quotes do not group blanks, so a quoted "a b" splits into a and b.
bool WeqGetBlankField(const char *record, int32_t item, std::string_view *field) {
    if (record == nullptr || item < 0) return false;
    const char *start = record;
    for (int32_t k = 0;; ++k) {
        const char *end = start;
        while (*end != '\0' && *end != ' ') ++end;
        if (k == item) {
            std::string_view text(start, static_cast<size_t>(end - start));
            // One quote is stripped from each end separately. A field of just two quotes becomes
            // empty, and so does a lone quote.
            if (!text.empty() && text.front() == '"') text.remove_prefix(1);
            if (!text.empty() && text.back() == '"') text.remove_suffix(1);
            *field = text;
            return true;
        }
        // The record ended before field item was reached. A trailing blank still yields one more,
        // empty, field, because the blanks are skipped before the next start is taken.
        if (*end == '\0') return false;
        while (*end == ' ') ++end;
        start = end;
    }
}

// The fine records may come in any order, since coarse is sorted afterwards. Each corner is moved
// by its shift in degrees, and the negated shift is filed under the code of the point reached. The
// test expects a corner moved off the grid to end up under SecondLevelCode(kNoMeshCode).
int32_t WeqBuildInverseTable(const WeqParamRecord *fine, int32_t count, WeqParamRecord *coarse) {
    for (int32_t i = 0; i < count; ++i) {
        double lon = 0, lat = 0;
        MeshCellCorner(fine[i].code, &lon, &lat);
        coarse[i].code = WeqGetMeshCode(lon + fine[i].dL / kSecondsPerDegree, lat + fine[i].dB / kSecondsPerDegree);
        coarse[i].dB = -fine[i].dB;
        coarse[i].dL = -fine[i].dL;
    }
    // Sorting by code is what lets the merge below treat each run of equal SecondLevelCode values
    // as one cell.
    std::sort(coarse, coarse + count, ByCode);
    // The merge writes in place. merged never passes i, since each run holds at least one record,
    // so no record is overwritten before it is read.
    int32_t merged = 0;
    for (int32_t i = 0; i < count;) {
        const int32_t cell = SecondLevelCode(coarse[i].code);
        double sum_b = 0, sum_l = 0;
        int32_t j = i;
        for (; j < count && SecondLevelCode(coarse[j].code) == cell; ++j) {
            sum_b += coarse[j].dB;
            sum_l += coarse[j].dL;
        }
        // The mean of the run. Negated shifts with dB -11.0 and -12.0 and dL 10.0 and 12.0 give
        // the record {53394500, -11.5, 11.0} the test expects.
        coarse[merged++] = WeqParamRecord{cell, sum_b / (j - i), sum_l / (j - i)};
        i = j;
    }
    // At most count, and 0 when count is 0.
    return merged;
}

bool WeqLoadParamText(const char *path, int32_t header_lines, int32_t version, const char *who,
                      WeqParamBlock *block) {
    *block = WeqParamBlock{};
    const int32_t records = WEQ_CountAscRecord(path);
    // A negative count means the file could not be read, as for a missing file.
    if (records < 0) {
        LogBuildFailure(who, "cannot read", path);
        return false;
    }
    // A file with no more lines than its header, an empty file included, holds no records.
    if (records <= header_lines) {
        LogBuildFailure(who, "no parameter records", path);
        return false;
    }
    HANDLE file = plat::INVALID_HANDLE_VALUE;
    if (WEQ_OpenInputSequential(&file, path) == 0) {
        LogBuildFailure(who, "cannot read", path);
        return false;
    }
    const int32_t count = records - header_lines;
    char line[kParamLineBytes];
    bool good = true;
    int32_t number = 0;  // 1-based record number of the file, for the log
    // Header lines are read but never checked. A failed header read ends the loop with number at
    // that line and skips the allocation.
    for (; good && number < header_lines; ++number) good = ReadLine(file, line);
    WeqParamBlock loaded{};
    // The coarse part has room for one record per fine record: the inverse table
    // is built in place there and then cut to its merged length.
    if (good && !AllocateParamBlock(&loaded, version, count, count)) {
        plat::CloseHandle(file);
        LogBuildFailure(who, "out of memory", path);
        return false;
    }
    for (int32_t i = 0; good && i < count; ++i) {
        // number is counted before the read. The first record after two header lines is therefore
        // logged as record 3, and the first after sixteen as 17.
        ++number;
        good = ReadLine(file, line) && ParseRecord(line, &loaded.fine[i]);
    }
    plat::CloseHandle(file);
    if (!good) {
        // A failed header read skips the allocation, so there may be no region to release.
        if (loaded.fine != nullptr) ReleaseParamBlock(&loaded);
        LogBuildFailure(who, "bad record " + std::to_string(number), path);
        return false;
    }
    std::sort(loaded.fine, loaded.fine + count, ByCode);
    // Lookups are binary searches on the code, so a code given twice would make
    // the shift of its cell depend on the search.
    const auto same_code = [](const WeqParamRecord &a, const WeqParamRecord &b) { return a.code == b.code; };
    // After sorting, a repeated code sits next to its copy, even when other codes lay between them
    // in the file.
    const auto twice = std::adjacent_find(loaded.fine, loaded.fine + count, same_code);
    if (twice != loaded.fine + count) {
        LogBuildFailure(who, "mesh code " + std::to_string(twice->code) + " given twice", path);
        ReleaseParamBlock(&loaded);
        return false;
    }
    // The coarse part keeps its room for count records, but only coarseCount of them are written
    // out.
    loaded.coarseCount = WeqBuildInverseTable(loaded.fine, count, loaded.coarse);
    *block = loaded;
    return true;
}

// The header holds the version, the fine count and the coarse count as little-endian int32 values
// at offsets 0, 4 and 8. One buffer serves both runs of records.
bool WeqWriteParamBlock(HANDLE file, const WeqParamBlock &block) {
    unsigned char header[kBlockHeaderBytes];
    EncodeInt32(block.version, header);
    EncodeInt32(block.fineCount, header + 4);
    EncodeInt32(block.coarseCount, header + 8);
    std::vector<unsigned char> buffer;
    return WriteAll(file, header, sizeof header) && WriteRecords(file, block.fine, block.fineCount, &buffer) &&
           WriteRecords(file, block.coarse, block.coarseCount, &buffer);
}

}  // namespace weq

extern "C" {

// Builds one block from a source with kBlock1HeaderLines (2) header lines. Returns 1 on success
// and 0 otherwise.
KVR_API int32_t WEQ_ConvertParamDataFile(const char *lpszTextFile, const char *lpszOutFile, int32_t nVersion) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        const weq::TextSource sources[] = {{lpszTextFile, weq::kBlock1HeaderLines}};
        return weq::BuildParamFile("WEQ_ConvertParamDataFile", sources, 1, lpszOutFile, nVersion);
    });
}

// Builds two blocks in one file, the second from a source with kBlock2HeaderLines (16) header
// lines. Both blocks carry the same version.
KVR_API int32_t WEQ_ConvertParamDataFileV2(const char *lpszTextFile1, const char *lpszTextFile2,
                                           const char *lpszOutFile, int32_t nVersion) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        const weq::TextSource sources[] = {{lpszTextFile1, weq::kBlock1HeaderLines},
                                           {lpszTextFile2, weq::kBlock2HeaderLines}};
        return weq::BuildParamFile("WEQ_ConvertParamDataFileV2", sources, 2, lpszOutFile, nVersion);
    });
}

}  // extern "C"
