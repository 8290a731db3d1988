// The fare detail file: the header when the file is new, a line a reported
// step of the walk, the totals' line.
#include "roadnet/fare_detail.h"

#include <cstdio>
#include <cstring>

#include "roadnet/fare_walk.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "utility/file_io.h"
#include "utility/strings.h"

namespace kvr {

// Edits the text in place and ignores a null pointer. Callers pass a local copy, so the format and
// header constants stay unchanged.
void DDIJ_ChangeCommaToTab(char *text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text)
        if (*text == ',') *text = '\t';
}

int32_t TOLL_OutputFareLine(HANDLE file, uint32_t flags, const FareRecord &record, bool skip) {
    // Each buffer is one byte longer than a name field. A name that fills all kFareNameBytes still
    // ends in NUL before it is passed to IsEmptyString and to %s.
    char names[4][kFareNameBytes + 1] = {};
    std::memcpy(names[0], record.szEntryRoadName, kFareNameBytes);
    std::memcpy(names[1], record.szEntryICName, kFareNameBytes);
    std::memcpy(names[2], record.szExitRoadName, kFareNameBytes);
    std::memcpy(names[3], record.szExitICName, kFareNameBytes);
    // Only with `skip` is a record dropped, and only when its IC type, all four names and all five
    // fares are zero or empty.
    if (skip && record.unICType == 0 && weq::IsEmptyString(names[0]) && weq::IsEmptyString(names[1]) &&
        weq::IsEmptyString(names[2]) && weq::IsEmptyString(names[3]) && record.FareSS == 0 && record.FareS == 0 &&
        record.FareM == 0 && record.FareL == 0 && record.FareLL == 0)
        return 1;
    // The format is copied because the TAB swap edits its text in place.
    char format[sizeof kFareDetailRowFormat];
    std::memcpy(format, kFareDetailRowFormat, sizeof format);
    if (flags & kFareTabSeparated) DDIJ_ChangeCommaToTab(format);
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, names[0], names[1], names[2], names[3],
                                static_cast<long>(record.FareSS), static_cast<long>(record.FareS),
                                static_cast<long>(record.FareM), static_cast<long>(record.FareL),
                                static_cast<long>(record.FareLL), record.dDistance);
    if (n < 0) return 0;
    // The length comes from strlen, so a line cut off at 511 characters writes only what fits in
    // the buffer.
    const size_t length = std::strlen(line);
    return weq::WriteAll(file, line, length) ? 1 : 0;
}

int32_t DDIJ_CalcTollRoadFareDetail(LibObject *lpDs, double node_code, const char *file_name, uint32_t flags) {
    // The call is refused with 0 when there is no object, the node code is not usable, or no fare
    // tables are loaded.
    if (lpDs == nullptr || !IsUsableNodeCode(node_code) || lpDs->lpFare == nullptr) return 0;
    char path[260];
    const char *from = file_name != nullptr ? file_name : lpDs->szFareFile;
    // The path is copied with snprintf, so a name longer than 259 characters is cut off.
    std::snprintf(path, sizeof path, "%s", from);
    // Size is checked before the open, which may create the file. A file of 0 or 1 byte counts as
    // new and gets the header.
    const bool is_new = weq::FileSize(path) <= 1;
    weq::File file(path, weq::File::kReadWriteCreate);
    if (!file.IsOpen()) {
        ADMN_SaveLogF(lpDs, "File Error in KVR_DIS_CalcTollRoadFareDetail", "Can't open the output file (%s) !", path);
        return 0;
    }
    // Writing starts at the end, so lines already in the file stay.
    if (!file.SeekEnd()) return 0;
    if (is_new) {
        char header[sizeof kFareDetailHeader];
        std::memcpy(header, kFareDetailHeader, sizeof header);
        if (flags & kFareTabSeparated) DDIJ_ChangeCommaToTab(header);
        if (!file.Write(header, std::strlen(header))) return 0;
    }
    const int32_t walk_flags = FareLoadFlags(lpDs);
    FareRecord record{};
    // The walk writes its first record and then each next one. A failed write returns 0 at once,
    // and the lines written so far stay in the file.
    if (TOLL_GetFirstFare(lpDs, node_code, walk_flags, &record)) {
        if (!TOLL_OutputFareLine(file.Handle(), flags, record, true)) return 0;
        while (TOLL_GetNextFare(lpDs, &record))
            if (!TOLL_OutputFareLine(file.Handle(), flags, record, true)) return 0;
    }
    // The totals line is always written, without `skip`, even when the walk found no first record
    // or the totals are zero.
    TOLL_GetTotalFare(lpDs, &record);
    const int32_t result = TOLL_OutputFareLine(file.Handle(), flags, record, false);
    // The totals line's result is returned only after a successful flush.
    if (!file.Flush()) return 0;
    return result;
}

void DDIJ_GetTollRoadFareFileName(const LibObject *lpDs, char *out) {
    if (lpDs == nullptr || out == nullptr) return;
    // Copies 259 bytes and puts the terminator at index 259, so `out` must hold at least 260
    // bytes.
    std::memcpy(out, lpDs->szFareFile, 259);
    out[259] = '\0';
}

}  // namespace kvr
