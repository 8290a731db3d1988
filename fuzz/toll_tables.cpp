// Fuzz target: a mode byte (bit 0: the walk fills no record), then the five toll
// tables and a list of link codes in one input (see SplitInput). The load refuses or takes them whole; a taken set walks any list
// to its end within it, its index answers as the literal scans for keys and
// codes from the records themselves, and closing leaves no fare state.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/fare_files.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/lib_object.h"

namespace {

constexpr const char *kFiles[] = {"TR_FARE2.DAT", "TR_FARE2.IDX", "TR_FARE3.DAT", "TR_LINK.DAT", "TR_NAME.DAT",
                                  "walk"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const bool no_record = (data[0] & 1) != 0;
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, std::size(kFiles));
    const std::string folder = FreshFolder();
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (!parts[i].empty()) WriteFile(folder + "/" + kFiles[i], parts[i]);
    WriteFile(folder + "/PayData.Inf", "[SYSTEM]\r\nResult=OK\r\n");

    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(o != nullptr);
    FUZZ_CHECK(KVR50_ADMN_SetWorkDir(o, folder.c_str()) == 1);
    const int32_t opened = KVR50_TOLL_FareOpen(o);
    FUZZ_CHECK(opened == 0 || opened == 1);
    FUZZ_CHECK((opened == 1) == (o->lpFare != nullptr));
    if (opened == 1) {
        const FareState &s = *o->lpFare;
        FUZZ_CHECK(static_cast<size_t>(s.lnFareLink) * sizeof(kvr::FareLink) == parts[3].size());
        FareState literal_state = s;
        literal_state.lpIndex = nullptr;
        // Keys and codes from the records themselves.
        for (int32_t i = 0; i < s.lnFareLink && i < 64; ++i) {
            const kvr::FareLink &l = s.lpFareLink[i];
            FUZZ_CHECK(kvr::TOLL_SearchFareLink(s, l.linkCode) == kvr::literal::SearchFareLink(literal_state, l.linkCode));
            FUZZ_CHECK(kvr::TOLL_SearchFareThree(s, l.key1, l.key2) ==
                       kvr::literal::SearchFareThree(literal_state, l.key1, l.key2));
            const kvr::FareLink &m = s.lpFareLink[(i * 7 + 3) % s.lnFareLink];
            FUZZ_CHECK(kvr::TOLL_SearchFareTwo(s, l.key1, l.key2, m.key1, m.key2) ==
                       kvr::literal::SearchFareTwo(literal_state, l.key1, l.key2, m.key1, m.key2));
        }
        // The walk: the table's own codes, then those of the input's list.
        std::vector<double> codes;
        for (int32_t i = 0; i < s.lnFareLink && i < 256; ++i) codes.push_back(s.lpFareLink[i].linkCode);
        for (size_t at = 0; at + 8 <= parts[5].size() && codes.size() < 512; at += 8) {
            double code;
            std::memcpy(&code, parts[5].data() + at, 8);
            codes.push_back(code);
        }
        FareRecord record{};
        FareRecord *out = no_record ? nullptr : &record;
        int32_t steps = 0;
        for (int32_t more = KVR50_TOLL_GetFirstFareLK(o, static_cast<int32_t>(codes.size()), codes.data(), out);
             more == 1; more = KVR50_TOLL_GetNextFare(o, out)) {
            FUZZ_CHECK(++steps <= static_cast<int32_t>(codes.size()));
            FUZZ_CHECK(strnlen(record.szEntryRoadName, 32) < 32 && strnlen(record.szExitICName, 32) < 32);
        }
        FUZZ_CHECK(KVR50_TOLL_GetTotalFare(o, &record) == 1);
        FUZZ_CHECK(KVR50_TOLL_FareClose(o) == 1);
    }
    FUZZ_CHECK(o->lpFare == nullptr);
    KVR50_ADMN_DeleteLibObject(o);
    return 0;
}
