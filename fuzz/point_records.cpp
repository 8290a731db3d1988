// Fuzz target: a point-record file of the via-point order dialog, read as the
// dialog reads it (its record count, then the records). An accepted file is
// written back, one line of at most a line buffer each, and read again; every
// text ends inside its field.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostapi/host_dialogs.h"
#include "utility/asc_records.h"

namespace {

using kvr::host::QobPointRecord;

// Reads the file as the dialog does; the records, or nothing when refused.
bool ReadAll(const std::string &path, std::vector<QobPointRecord> *records) {
    const int32_t count = weq::CountAscRecord(path.c_str());
    if (count < 0) return false;
    records->assign(static_cast<size_t>(count) + 2, QobPointRecord{});
    const bool ok = kvr::host::QOB_SUB_ReadPointRecords(path.c_str(), records->data(), count) == 1;
    for (const QobPointRecord &r : *records) {
        FUZZ_CHECK(std::memchr(r.szPrefCode, '\0', sizeof r.szPrefCode) != nullptr);
        FUZZ_CHECK(std::memchr(r.szName1, '\0', sizeof r.szName1) != nullptr);
        FUZZ_CHECK(std::memchr(r.szName2, '\0', sizeof r.szName2) != nullptr);
        FUZZ_CHECK(std::memchr(r.szArriveTime, '\0', sizeof r.szArriveTime) != nullptr);
        FUZZ_CHECK(std::memchr(r.szDepartTime, '\0', sizeof r.szDepartTime) != nullptr);
        FUZZ_CHECK(std::memchr(r.szSectionDist, '\0', sizeof r.szSectionDist) != nullptr);
    }
    records->resize(static_cast<size_t>(count));
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    const std::string folder = FreshFolder();
    const std::string path = folder + "/points.txt";
    WriteFile(path, std::string_view(reinterpret_cast<const char *>(data), size));
    std::vector<QobPointRecord> records;
    if (!ReadAll(path, &records)) return 0;
    const std::string out = folder + "/written.txt";
    FUZZ_CHECK(kvr::host::QOB_SUB_WritePointRecords(out.c_str(), records.data(),
                                                    static_cast<int32_t>(records.size())) == 1);
    // Every written line fits a line buffer with its CR LF.
    const std::string written = ReadFile(out);
    size_t lines = 0;
    for (size_t start = 0; start < written.size(); ++lines) {
        const size_t end = written.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end + 2 - start < kvr::host::kPointLineSize);
        start = end + 2;
    }
    FUZZ_CHECK(lines == records.size());
    // Quotes have no escape in the file: a text with an odd number of them can
    // join lines when read again, so only the reading itself is checked here.
    std::vector<QobPointRecord> again;
    ReadAll(out, &again);
    return 0;
}
