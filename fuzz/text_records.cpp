// Fuzz target: a text file of the suite's inputs, read record by record with the
// buffer size that the first byte picks (CR-ended records with quotes, and
// LF-ended ones), each record cut into fields every way the suite cuts them.
// Every read ends within the file, every output stays inside its buffer.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "WEQ40.h"
#include "fuzz/fuzz_support.h"
#include "platform/file.h"
#include "utility/asc_records.h"
#include "utility/datum_param_file.h"
#include "utility/fields.h"

namespace {

void CutFields(const char *record) {
    const auto length = static_cast<int32_t>(std::strlen(record));
    std::vector<char> out(weq::kBuilderFieldOutputSize + 16, '\0');
    for (int32_t item = 0; item < 16; ++item) {
        for (int32_t size : {1, 5, 64, weq::kBuilderFieldOutputSize}) {
            std::fill(out.begin(), out.end(), '\x7F');
            WEQ_GetSeparateData(item, length, record, size, out.data());
            FUZZ_CHECK(out[size] == '\x7F');  // nothing past the output size
        }
        weq::GetSeparateData(item, length, record, out.data());
        std::string_view field;
        weq::WeqGetBlankField(record, item, &field);
    }
    char item[24];
    for (int32_t cut : {-1, 0, 3, 10, 23})
        WEQ_GetTextItem(record, record + length, item, cut, static_cast<int32_t>(sizeof item));
}

template <class Read>
void ReadRecords(const std::string &path, int32_t buffer_size, int64_t file_size, Read read) {
    HANDLE file = plat::INVALID_HANDLE_VALUE;
    if (WEQ_OpenInputFile(&file, path.c_str()) == 0) return;
    std::vector<char> buffer(static_cast<size_t>(buffer_size) + 1, '\0');
    for (int64_t records = 0;; ++records) {
        FUZZ_CHECK(records <= file_size + 1);
        buffer[buffer_size] = '\x7F';
        const weq::RecordRead got = read(file, buffer.data(), buffer_size);
        FUZZ_CHECK(buffer[buffer_size] == '\x7F');
        if (got == weq::RecordRead::Record && records < 32) CutFields(buffer.data());
        if (got == weq::RecordRead::EndOfFile || got == weq::RecordRead::ReadError) break;
    }
    plat::CloseHandle(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const int32_t buffer_size = data[0] < 200 ? 2 + data[0] : 512 * (data[0] - 198);
    const std::string path = FreshFolder() + "/records.txt";
    WriteFile(path, std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    const auto file_size = static_cast<int64_t>(size - 1);
    ReadRecords(path, buffer_size, file_size, weq::ReadAscRecord);
    ReadRecords(path, buffer_size, file_size, weq::ReadAscRecordUnix);
    return 0;
}
