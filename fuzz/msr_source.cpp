// Fuzz target: MSR source rows read with the reader that the first byte picks
// (with 14- or 18-digit codes): road points from a MIF and its MID, their names,
// sections, section names and turn rules, or section shapes made into shape files
// from a MIF and its MID. Every reader ends; a row whose code does not fit is
// reported by name; shape files that were finished open and give shapes that lie
// inside their data.
#include <cstdint>
#include <cstring>
#include <string>

#include "builder/path_one_kvr_common.h"
#include "builder/path_one_msr_rows.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shape_check.h"

namespace {

using kvr::RowRead;
using kvr::SourceFile;

// Reads every row; a reader must end (the file's size bounds the rows).
template <class Record, class Read>
void ReadAll(SourceFile &file, size_t bytes, Read read) {
    if (!file.Open()) return;
    Record record;
    size_t rows = 0;
    for (RowRead got = read(&record); got != RowRead::kEnd; got = read(&record)) {
        if (got == RowRead::kBadCode) FUZZ_CHECK(!kvr::CodeErrorText(file).empty());
        if (got != RowRead::kRow) break;
        ++rows;
        FUZZ_CHECK(rows <= bytes + 1);
    }
}

// The body split at its first NUL byte into a MIF and its MID.
void WriteMifPair(const std::string &folder, std::string_view body) {
    const size_t cut = std::min(body.find('\0'), body.size());
    kvr::fuzz::WriteFile(folder + "/DROTEM.MIF", body.substr(0, cut));
    kvr::fuzz::WriteFile(folder + "/DROTEM.MID", body.substr(std::min(cut + 1, body.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr;
    if (size < 1) return 0;
    const int32_t cl = (data[0] & 0x80) ? 18 : 14;
    const int which = (data[0] & 0x7F) % 6;
    const std::string folder = fuzz::FreshFolder();
    const std::string path = folder + "/source.csv";
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t n = body.size();
    switch (which) {
        case 0: {
            // The MIF's header goes to the road definition of the settings' folder.
            const std::string ini = folder + "/build.ini";
            fuzz::WriteFile(ini, "[FOLDER]\r\nCALCMAPDIR=" + folder + "\r\n");
            WriteMifPair(folder, body);
            SourceFile mif(folder + "/DROTEM.MIF"), mid(folder + "/DROTEM.MID");
            if (OpenMifSource(mif, ini.c_str()) != MifOpen::kOk || !mid.Open()) break;
            NodeStore record;
            size_t rows = 0;
            for (RowRead got = GetDrotenRecord(mif, mid, &record, cl); got == RowRead::kRow;
                 got = GetDrotenRecord(mif, mid, &record, cl))
                FUZZ_CHECK(++rows <= n + 1);
            break;
        }
        case 1: {
            fuzz::WriteFile(path, body);
            SourceFile file(path);
            ReadAll<NodeNameStore>(file, n, [&](NodeNameStore *r) { return GetDrotenNameRecord(file, r, cl); });
            break;
        }
        case 2: {
            fuzz::WriteFile(path, body);
            SourceFile file(path);
            ReadAll<LinkStore>(file, n, [&](LinkStore *r) { return GetDkukanRecord(file, r, cl, 300, 400); });
            break;
        }
        case 3: {
            fuzz::WriteFile(path, body);
            SourceFile file(path);
            ReadAll<LinkNameStore>(file, n, [&](LinkNameStore *r) { return GetKukanzRecord(file, r, cl); });
            break;
        }
        case 4: {
            fuzz::WriteFile(path, body);
            SourceFile file(path, kTukoujRowBytes);
            bool stopped = false;
            ReadAll<RuleStorage>(file, n, [&](RuleStorage *r) { return GetTukoujRecord(file, r, cl, &stopped); });
            break;
        }
        default:
            WriteMifPair(folder, body);
            fuzz::MakeAndReadShapes(folder, folder + "/DROTEM.MIF", cl, SHAPE_CreateShapeFileFromMif);
            break;
    }
    return 0;
}
