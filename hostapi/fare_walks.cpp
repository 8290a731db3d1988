/*
 * Computes toll fares for the route to a node pair by driving the road-network library's fare walk
 * (the KVR_TOLL_* calls). Each entry that takes a pair first refuses a pair below (1, 1), then
 * takes the search flags from the host state through FareFlags and runs the walk for PairToCode of
 * the pair. CalcTollRoadFare and CalcTollRoadFareDetail open their own walk state and close it
 * before returning. GetFareAtOnce and GetFirstFare use a state the caller opened and zero its
 * record first. The detail entry appends CSV text made by FareDetailRow, skipping segments that
 * NamesAndChargesNothing rejects, and ends with the library's total row.
 */
#include "hostapi/fare_walks.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "KVRLIB40.h"
#include "formats/fare_files.h"
#include "hostapi/host_state.h"
#include "platform/locations.h"
#include "platform/ui_dialogs.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace kvr::host {

namespace {

// The size is taken from one real field, and Name's parameter type uses it, so all four name
// fields must share this size or the build fails; the assert pins it to the 32-byte layout.
constexpr size_t kNameBytes = sizeof(FareRecord{}.szEntryRoadName);
static_assert(kNameBytes == 32, "fare names are 32-byte fields");

// A name field as text: up to its NUL or the end of the field, whichever comes first.
std::string Name(const char (&field)[kNameBytes]) { return std::string(field, strnlen(field, kNameBytes)); }

// Both parts must be at least 1; each entry checks this before touching its output, so a refused
// pair leaves the caller's record, summary or file untouched.
bool ValidPair(int16_t pref, int32_t id) { return pref >= 1 && id >= 1; }

// Passes Write's result through, so one failed row stops the segment loop in
// CalcTollRoadFareDetail.
bool WriteText(weq::File &file, const std::string &text) { return file.Write(text.data(), text.size()); }

}  // namespace

// For example, a traffic-rule network searched by distance gives 0x100 | 0x200 = 0x300, and a
// normal network searched by time gives 0.
int32_t FareFlags() {
    int32_t flags = 0;
    if (bTrfNetwork != 0) flags |= 0x100;
    if (bCalcByDistance != 0) flags |= 0x200;
    return flags;
}

// All ten checks must hold: the IC kind, four names and five fares; a single non-blank name or
// nonzero fare makes the segment a row.
bool NamesAndChargesNothing(const FareRecord &r) {
    return r.unICType == 0 && weq::IsBlankText(Name(r.szEntryRoadName).c_str()) &&
           weq::IsBlankText(Name(r.szEntryICName).c_str()) && weq::IsBlankText(Name(r.szExitRoadName).c_str()) &&
           weq::IsBlankText(Name(r.szExitICName).c_str()) && r.FareSS == 0 && r.FareS == 0 && r.FareM == 0 &&
           r.FareL == 0 && r.FareLL == 0;
}

std::string FareDetailRow(const FareRecord &r) {
    const std::string names[4] = {Name(r.szEntryRoadName), Name(r.szEntryICName), Name(r.szExitRoadName),
                                  Name(r.szExitICName)};
    // The same formatting can run twice: once into the stack buffer, where it also reports the
    // full length, and again into a buffer of that length plus the NUL.
    auto format = [&](char *out, size_t size) {
        return std::snprintf(out, size, kFareDetailRowFormat, names[0].c_str(), names[1].c_str(), names[2].c_str(),
                             names[3].c_str(), static_cast<long>(r.FareSS), static_cast<long>(r.FareS),
                             static_cast<long>(r.FareM), static_cast<long>(r.FareL), static_cast<long>(r.FareLL),
                             r.dDistance);
    };
    char line[512];
    const int n = format(line, sizeof line);
    // An encoding error from snprintf gives an empty row.
    if (n < 0) return {};
    // n is the length the whole row needs; for example, n = 120 fits the 512 bytes and is returned
    // at once.
    if (static_cast<size_t>(n) < sizeof line) return std::string(line, static_cast<size_t>(n));
    // A distance too large for the usual row still gives the whole row.
    std::vector<char> longer(static_cast<size_t>(n) + 1);
    format(longer.data(), longer.size());
    return std::string(longer.data(), static_cast<size_t>(n));
}

int32_t CalcTollRoadFare(int16_t pref, int32_t id, FareSummary *summary) {
    if (!ValidPair(pref, id)) return 0;
    const int32_t flags = FareFlags();
    FareRecord record{};
    FareState *fare = KVR_TOLL_FareOpen();
    // Without a walk state the result is 0 and the summary stays untouched.
    if (fare == nullptr) return 0;
    const int32_t result = KVR_TOLL_GetFareAtOnce(fare, PairToCode(pref, id), flags, &record);
    // The summary is filled from the record whatever the walk returned.
    CopyFareTotals(record, summary);
    KVR_TOLL_FareClose(fare);
    return result;
}

int32_t CalcTollRoadFareDetail(int16_t pref, int32_t id, const char *path) {
    if (!ValidPair(pref, id)) return 0;
    // A file that cannot be measured counts as empty.
    const bool has_content = weq::FileSize(path) > 1;
    weq::File file;
    // The file is created if needed and positioned at its end, so each call appends after earlier
    // walks.
    if (!file.Open(path, weq::File::kReadWriteCreate) || !file.SeekEnd()) {
        char text[512];
        std::snprintf(text, sizeof text, "Can't open the output file (%s) !", path);
        plat::MessageBox(nullptr, text, "File Error in KVR_DIS_CalcTollRoadFareDetail",
                         plat::MB_ICONHAND | plat::MB_TASKMODAL);
        return 0;
    }
    int32_t result = 0;
    // If writing the header fails, no walk runs and the result stays 0.
    if (has_content || file.Write(kFareDetailHeader, sizeof kFareDetailHeader - 1)) {
        const int32_t flags = FareFlags();
        if (FareState *fare = KVR_TOLL_FareOpen(); fare != nullptr) {
            FareRecord record{};
            bool written = true;
            // The loop ends at the first result other than 1 or at the first failed write; skipped
            // segments count as written.
            for (int32_t more = KVR_TOLL_GetFirstFare(fare, PairToCode(pref, id), flags, &record);
                 more == 1 && written; more = KVR_TOLL_GetNextFare(fare, &record))
                written = NamesAndChargesNothing(record) || WriteText(file, FareDetailRow(record));
            // The total row is written only when every segment row succeeded; the record is zeroed
            // so any field GetTotalFare does not set prints as 0.
            if (written) {
                record = {};
                KVR_TOLL_GetTotalFare(fare, &record);
                result = WriteText(file, FareDetailRow(record)) ? 1 : 0;
            }
            KVR_TOLL_FareClose(fare);
        }
    }
    // A failed flush turns even a fully written walk into 0.
    if (!file.Flush()) result = 0;
    return result;
}

int32_t TollRoadFareFileName(char *out) {
    // A temporary folder too long for a path gives the cut path and its status.
    return weq::CombinePathFile(out, plat::GetTempPathString().c_str(), "_PayOut.TXT");
}

// Unlike CalcTollRoadFare, the walk state belongs to the caller and is left open.
int32_t GetFareAtOnce(FareState *fare, int16_t pref, int32_t id, FareRecord *record) {
    if (!ValidPair(pref, id)) return 0;
    const int32_t flags = FareFlags();
    *record = {};
    return KVR_TOLL_GetFareAtOnce(fare, PairToCode(pref, id), flags, record);
}

int32_t GetFirstFare(FareState *fare, int16_t pref, int32_t id, FareRecord *record) {
    if (!ValidPair(pref, id)) return 0;
    const int32_t flags = FareFlags();
    *record = {};
    return KVR_TOLL_GetFirstFare(fare, PairToCode(pref, id), flags, record);
}

}  // namespace kvr::host
