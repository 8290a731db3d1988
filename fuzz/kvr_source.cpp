// Fuzz target: one KVR source file read with the row reader that the first byte
// picks (with 14- or 18-digit codes), or made into shape files from link-shape
// text or MIF/MID. Every row reader ends; shape files that were finished open and
// give shapes that lie inside their data.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "builder/path_one_kvr_rows.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shape_check.h"

namespace {

using kvr::RowRead;
using kvr::SourceFile;

// Reads every row; a reader must end (the file's size bounds the rows).
template <class Record, class Read>
void ReadAll(const std::string &path, size_t bytes, Read read) {
    SourceFile file(path);
    if (!file.Open()) return;
    Record record;
    size_t rows = 0;
    for (RowRead got = read(file, &record); got == RowRead::kRow; got = read(file, &record)) {
        ++rows;
        FUZZ_CHECK(rows <= bytes + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr;
    if (size < 1) return 0;
    const int32_t cl = (data[0] & 0x80) ? 18 : 14;
    const int which = (data[0] & 0x7F) % 13;
    const std::string folder = fuzz::FreshFolder();
    const std::string path = folder + "/source.csv";
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t n = body.size();
    const uint16_t speed_a = 300, speed_b = 400;
    switch (which) {
        case 0: fuzz::WriteFile(path, body); ReadAll<NodeStore>(path, n, [cl](SourceFile &f, NodeStore *r) { return GetNodeRecord(f, r, cl); }); break;
        case 1: fuzz::WriteFile(path, body); ReadAll<NodeNameStore>(path, n, [cl](SourceFile &f, NodeNameStore *r) { return GetNodeNameRecord(f, r, cl); }); break;
        case 2: fuzz::WriteFile(path, body); ReadAll<NodeNameStore>(path, n, [cl](SourceFile &f, NodeNameStore *r) { return GetNodeNameFileRecord(f, r, cl); }); break;
        case 3: fuzz::WriteFile(path, body); ReadAll<NodeStore>(path, n, [cl](SourceFile &f, NodeStore *r) { return GetNodeXYRecord(f, r, cl); }); break;
        case 4: fuzz::WriteFile(path, body); ReadAll<LinkStore>(path, n, [=](SourceFile &f, LinkStore *r) { return GetLinkRecord(f, r, cl, speed_a, speed_b); }); break;
        case 5: fuzz::WriteFile(path, body); ReadAll<LinkNameStore>(path, n, [cl](SourceFile &f, LinkNameStore *r) { return GetLinkNameRecord(f, r, cl); }); break;
        case 6: fuzz::WriteFile(path, body); ReadAll<LinkNameStore>(path, n, [cl](SourceFile &f, LinkNameStore *r) { return GetLinkNameFileRecord(f, r, cl); }); break;
        case 7: fuzz::WriteFile(path, body); ReadAll<LinkStore>(path, n, [=](SourceFile &f, LinkStore *r) { return GetLinkSpeedRecord(f, r, cl, speed_a, speed_b); }); break;
        case 8: fuzz::WriteFile(path, body); ReadAll<RuleStorage>(path, n, [cl](SourceFile &f, RuleStorage *r) { return GetNodeTrfRecord(f, r, cl); }); break;
        case 9: fuzz::WriteFile(path, body); ReadAll<OneWayStorage>(path, n, [cl](SourceFile &f, OneWayStorage *r) { return GetLinkTrfRecord(f, r, cl); }); break;
        case 10: fuzz::WriteFile(path, body); ReadAll<NodeStore>(path, n, [](SourceFile &f, NodeStore *r) { return GetMifPoint(f, r); }); break;
        case 11:
            fuzz::WriteFile(path, body);
            fuzz::MakeAndReadShapes(folder, path, cl, SHAPE_CreateShapeFileFromKvrText);
            break;
        default: {
            // A MIF and its MID: the body split at its first NUL byte.
            const size_t cut = std::min(body.find('\0'), body.size());
            fuzz::WriteFile(folder + "/links.mif", body.substr(0, cut));
            fuzz::WriteFile(folder + "/links.mid", body.substr(std::min(cut + 1, body.size())));
            fuzz::MakeAndReadShapes(folder, folder + "/links.mif", cl, SHAPE_CreateShapeFileFromKvrMif);
            break;
        }
    }
    return 0;
}
