/*
 * Cleans the node and link work files in place ahead of the compile: it refuses duplicate live
 * codes, kills road points that no section names, builds the sorted index of live point codes,
 * kills sections with a missing end, and appends one dummy section per twin pair. The index that
 * MakeDrotenNodeIndex returns is the input that CheckLinkStore and MakeDummyLinks both take. A
 * record is killed by zeroing its code and writing it back at its own position, never removed, so
 * record counts stay fixed. The readers here skip zero codes. The int steps return 1 on success
 * and 0 otherwise, and report through ReportError or the log.
 */
#include "builder/path_two_checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "builder/code_index.h"
#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "formats/work_files.h"

namespace kvr {
namespace {

// The answer ReportError returns for Cancel; ListDuplicates compares against it to stop showing
// boxes.
constexpr int kIdCancel = 2;
// Box style used only for the duplicate reports; the Cancel test checks this exact value.
constexpr uint32_t kStyleOkCancelStop = 0x2011;

// Returns true for a usable code length; otherwise it reports the length under the given caption
// and returns false, so callers can return at once.
bool CheckCodeLength(int32_t code_length, const char *caption) {
    if (IsValidCodeLength(code_length)) return true;
    char text[80];
    std::snprintf(text, sizeof text, "The CodeLength = %d is invalid !", code_length);
    ReportError(nullptr, text, caption);
    return false;
}

// The format must hold exactly one %s, which receives the path; the text is cut at 600 bytes by
// snprintf.
void Report(const char *caption, const char *format, const std::string &path) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(nullptr, text, caption);
}

// Like Report, but the format takes the path and then a record position as %ld, so the position is
// cast to long to match.
void ReportAt(const char *caption, const char *format, const std::string &path, int64_t at) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str(), static_cast<long>(at));
    ReportError(nullptr, text, caption);
}

// Reports that fewer records were read than the count asked for, always under the caption File
// Error.
void ReportShortRead(const char *what, int64_t read, int64_t expected) {
    char text[200];
    std::snprintf(text, sizeof text, "Read %s data (%ld) is smaller than %ld!\r\nMaybe A file error!", what,
                  static_cast<long>(read), static_cast<long>(expected));
    ReportError(nullptr, text, "File Error");
}

// The duplicate message of a road point ("道路点") or a road section ("道路区間").
void DuplicateText(char *out, size_t size, const char *kind, double code, int32_t code_length) {
    // FormatCode renders the code at its code length; the test shows code 5 at length 14 printed
    // as 00000000000005.
    char number[32];
    FormatCode(number, sizeof number, code, code_length);
    std::snprintf(out, size, "%s %s が重複しています。重複を取り除いてください。", kind, number);
}

// Reports every equal neighbour pair of sorted codes. Boxes (OK and Cancel) until
// Cancel; after it the pairs are still logged. Returns the number of pairs.
int64_t ListDuplicates(const double *codes, int64_t count, int32_t code_length, const char *kind,
                       const char *caption) {
    int64_t pairs = 0;
    bool boxes = true;
    // Because the codes are sorted, equal codes sit next to each other. For example, three live
    // copies of one code give two neighbour pairs and two reports, as the duplicate test expects.
    for (int64_t i = 1; i < count; ++i) {
        // Equality is judged by CodeEqual at the given code length.
        if (!CodeEqual(codes[i - 1], codes[i], code_length)) continue;
        ++pairs;
        char text[200];
        DuplicateText(text, sizeof text, kind, codes[i], code_length);
        if (boxes) {
            // Only a Cancel answer turns the boxes off; any other answer keeps them for the next
            // pair.
            if (ReportError(nullptr, text, caption, kStyleOkCancelStop) == kIdCancel) boxes = false;
        } else {
            LogFormat(true, "[%s][%s]", text, caption);
        }
    }
    return pairs;
}

// Reads the code field (at offset 0) of every record; zero codes (killed records)
// are left out, so that the work files of a finished run can be checked again.
template <class T>
bool CollectCodes(const std::string &path, int64_t count, PageArray<double> *codes, int64_t *live,
                  const char *alloc_message, const char *open_message, const char *read_message,
                  int32_t code_length) {
    // The captions name the duplicate check, which is the only caller of this template.
    const char *mem_caption = "Memory Error in BRN_CheckNodeLinkDuplication";
    const char *file_caption = "File Error in BRN_CheckNodeLinkDuplication";
    // There is room for every record, live or not, so live can never pass count.
    if (!codes->Allocate(static_cast<uint64_t>(count))) {
        char text[160];
        std::snprintf(text, sizeof text, alloc_message, static_cast<long>(count));
        ReportError(nullptr, text, mem_caption);
        return false;
    }
    File file(path, File::kRead);
    if (!file.IsOpen()) {
        Report(file_caption, open_message, path);
        return false;
    }
    RecordStream<T> stream(file);
    *live = 0;
    // live both counts and places the kept codes, so the filled part of codes is [0, live).
    for (int64_t i = 0; i < count; ++i) {
        const T *record = stream.Next();
        if (record == nullptr) {
            ReportAt(file_caption, read_message, path, i);
            break;  // the rest count as zero
        }
        double code;
        // memcpy lets one template read the leading double of either record type without naming a
        // field.
        std::memcpy(&code, record, sizeof code);
        if (!IsZeroCode(code, code_length)) (*codes)[(*live)++] = code;
    }
    return true;
}

// Multiplies the first hash by 31 and xors in the second. pair_key orders the pair first, so the
// order of the two codes does not matter.
struct PairHash {
    size_t operator()(const std::pair<int64_t, int64_t> &p) const {
        return std::hash<int64_t>()(p.first) * 31u ^ std::hash<int64_t>()(p.second);
    }
};

// An entry of the dummy list.
struct DummyEntry {
    // add_to_list fills the entry from the dummy section's code and its two end points.
    double linkCode;
    double nodeCode;
    double twinCode;
    uint8_t unused[8];
};
// Three doubles and an eight-byte array; the assert keeps each entry at 32 bytes.
static_assert(sizeof(DummyEntry) == 32);

// Scans every link slot of the point; a match in any slot counts.
bool HasLinkCode(const NodeStore &point, double code, int32_t code_length) {
    for (double c : point.linkCode)
        if (CodeEqual(c, code, code_length)) return true;
    return false;
}

// Enters the code into the first empty slot unless the point holds it already.
// False when nothing changed.
bool EnterLinkCode(NodeStore *point, double code, int32_t code_length) {
    // Checking first keeps a repeated run from entering a link the point already holds, which the
    // second-run dummy test relies on.
    if (HasLinkCode(*point, code, code_length)) return false;
    for (double &c : point->linkCode) {
        if (IsZeroCode(c, code_length)) {
            c = code;
            return true;
        }
    }
    // All slots are taken, so the point is left as it is and the caller skips its write.
    return false;
}

}  // namespace

// Gathers, sorts and scans the live point codes, then the live section codes. Pairs from both are
// summed, so the section check still runs after point duplicates are found, and a duplicate in
// either list fails the step.
int CheckNodeLinkDuplication(const char *ini) {
    int32_t code_length = GetCodeLength(ini);
    // The invalid-length report carries a memory caption; the test expects exactly this text.
    if (!CheckCodeLength(code_length, "Memory Error in BRN_CheckNodeLinkDuplication")) return 0;

    if (!StepText("Checking Node Duplication...")) return 0;
    std::string node_path = NetworkFile(ini, kNodeStoreFile);
    int64_t nodes = FileRecordCount(node_path, sizeof(NodeStore));
    // An empty or missing node file fails the step without any report.
    if (nodes < 1) return 0;
    int64_t duplicates = 0;
    {
        // The block scope frees the node codes before the section codes are allocated.
        PageArray<double> codes;
        int64_t live = 0;
        if (!CollectCodes<NodeStore>(node_path, nodes, &codes, &live, "Can't allocate the index memory for NODESTORE!",
                                     "Can't open NODESTORE(%s) !", "Can't read the NODESTORE(%s) at %ld !",
                                     code_length))
            return 0;
        // Only the first live entries are sorted, which is the part CollectCodes filled.
        if (!SortIndex(live, codes.get(), code_length)) return 0;
        duplicates += ListDuplicates(codes.get(), live, code_length, "道路点", "道路点データの重複エラー");
    }

    if (!StepText("Checking Link Duplication...")) return 0;
    std::string link_path = NetworkFile(ini, kLinkStoreFile);
    int64_t links = FileRecordCount(link_path, sizeof(LinkStore));
    // Zero section records fail the step without a report, even when the nodes passed.
    if (links < 1) return 0;
    {
        PageArray<double> codes;
        int64_t live = 0;
        if (!CollectCodes<LinkStore>(link_path, links, &codes, &live, "Can't allocate the memory for the Index (rec=%ld)!",
                                     "Can't open LINKSTORE(%s) !", "Can't read the LINKSTORE(%s) at %ld !",
                                     code_length))
            return 0;
        if (!SortIndex(live, codes.get(), code_length)) return 0;
        duplicates += ListDuplicates(codes.get(), live, code_length, "道路区間", "道路区間データの重複エラー");
    }
    // Any duplicate fails the step, whatever was answered at the boxes.
    return duplicates == 0 ? 1 : 0;
}

// Collects both ends of every section and sorts them. It then kills each road point that sits at
// (0,0) or whose code is not among the ends, by zeroing its code and twin and writing it back at
// its own position.
int CheckNodeStoreFromLinkStore(const char *ini) {
    const char *caption = "File Error in BRN_CheckNodeStoreFromLinkStore";
    int32_t code_length = GetCodeLength(ini);
    // nodes, killed and ok live outside the do block, so the closing log line can show them on
    // every exit.
    int64_t nodes = 0;
    int64_t killed = 0;
    bool ok = false;
    // The do-while(false) lets each failure break out to the single log line before returning.
    do {
        if (!StepText("Checking Node Data (P1)...")) break;
        std::string link_path = NetworkFile(ini, kLinkStoreFile);
        int64_t links = FileRecordCount(link_path, sizeof(LinkStore));
        File link_file(link_path, File::kRead);
        if (!link_file.IsOpen()) {
            Report(caption, "Can't open LINKSTORE(%s) !", link_path);
            break;
        }
        PageArray<double> ends;
        // Two slots per section plus two spare; only the first 2 * links slots are sorted and
        // searched.
        if (!ends.Allocate(static_cast<uint64_t>(2 * links + 2))) {
            char text[120];
            std::snprintf(text, sizeof text, "Can't allocate the memory for the Index (rec=%ld)!",
                          static_cast<long>(links));
            ReportError(nullptr, text, "Memory Error in BRN_CheckNodeStoreFromLinkStore");
            break;
        }
        RecordStream<LinkStore> link_stream(link_file);
        int64_t read = 0;
        // Section i puts its ends in slots 2i and 2i+1. For example, the third section (read 2)
        // fills slots 4 and 5.
        while (read < links) {
            const LinkStore *link = link_stream.Next();
            if (link == nullptr) break;
            ends[2 * read] = link->nodeCodeA;
            ends[2 * read + 1] = link->nodeCodeB;
            ++read;
        }
        // A short link file fails the step before any road point is touched.
        if (read < links) {
            ReportShortRead("LinkStorage", read, links);
            break;
        }
        // The link file is closed before the node file is opened read-write.
        link_file.Close();
        // A point's code repeats once for each section that names it; the search only asks whether
        // a code is present, so the repeats do no harm.
        if (!SortIndex(2 * links, ends.get(), code_length)) break;

        if (!StepText("Checking Node Data (P2)...")) break;
        std::string node_path = NetworkFile(ini, kNodeStoreFile);
        nodes = FileRecordCount(node_path, sizeof(NodeStore));
        // The file is opened read-write because killed points are written back over their own
        // records.
        File node_file(node_path, File::kReadWrite);
        if (!node_file.IsOpen()) {
            Report(caption, "Can't open NODESTORE(%s) !", node_path);
            break;
        }
        RecordStream<NodeStore> node_stream(node_file);
        int64_t i = 0;
        bool write_failed = false;
        for (; i < nodes; ++i) {
            const NodeStore *point = node_stream.Next();
            if (point == nullptr) break;
            // A point at exactly (0,0) is killed even when a section names it, as with point 3 in
            // the test.
            bool unused = point->x == 0 && point->y == 0;
            // The ends are searched only for points that are not already at (0,0).
            if (!unused) unused = !IsCodeInIndex(point->nodeCode, 2 * links, ends.get(), code_length);
            if (!unused) continue;
            // Only the code and the twin are cleared; the slots and every other field stay as
            // read.
            NodeStore killed_point = *point;
            killed_point.nodeCode = 0.0;
            killed_point.twinCode = 0.0;
            // Writes the copy back at position i, the record the stream just returned.
            if (!node_file.WriteAt(i, &killed_point, sizeof killed_point)) {
                ReportAt(caption, "Can't write NodeStore(%s) at %ld !", node_path, i);
                write_failed = true;
                break;
            }
            ++killed;
        }
        if (write_failed) break;
        // The loop stopped before nodes records, so the node file ran out early.
        if (i < nodes) {
            ReportShortRead("NodeStorage", i, nodes);
            break;
        }
        ok = true;
    } while (false);
    LogFormat(true, "NodeStore=%ld, Killed Node=%ld, BRN_CheckNodeStoreFromLinkStore returns=%s",
              static_cast<long>(nodes), static_cast<long>(killed), ok ? "OK" : "ERROR");
    return ok ? 1 : 0;
}

// Returns the sorted codes of the live road points and their number in count. Because count is
// cleared first, any failure returns an empty block with count 0.
PageArray<double> MakeDrotenNodeIndex(int64_t *count, const char *ini) {
    *count = 0;
    const char *caption = "File Error in BRN_MakeDrotenNodeIndex";
    int32_t code_length = GetCodeLength(ini);
    if (!CheckCodeLength(code_length, "Logic Error in BRN_MakeDrotenNodeIndex")) return {};
    if (!StepText("Making Node Index ...")) return {};
    std::string path = NetworkFile(ini, kNodeStoreFile);
    int64_t records = FileRecordCount(path, sizeof(NodeStore));
    PageArray<double> codes;
    // One spare slot, so a node file with no records still asks for one entry.
    if (!codes.Allocate(static_cast<uint64_t>(records + 1))) {
        char text[120];
        std::snprintf(text, sizeof text, "Can't allocate the memory for Index (rec=%ld) !", static_cast<long>(records));
        ReportError(nullptr, text, caption);
        return {};
    }
    File file(path, File::kRead);
    if (!file.IsOpen()) {
        Report(caption, "Can't open NODESTORE(%s) !", path);
        return {};
    }
    RecordStream<NodeStore> stream(file);
    int64_t live = 0;
    for (int64_t i = 0; i < records; ++i) {
        const NodeStore *point = stream.Next();
        // Unlike the duplicate check, a missing record here fails the whole index.
        if (point == nullptr) {
            ReportAt(caption, "Can't read the NodeStore(%s) at %ld!", path, i);
            return {};
        }
        // Killed points have a zero code and stay out, so count can be smaller than records; in
        // the test, four points with two killed give 2.
        if (!IsZeroCode(point->nodeCode, code_length)) codes[live++] = point->nodeCode;
    }
    if (!SortIndex(live, codes.get(), code_length)) return {};
    // Already refused by the duplicate check; listed here again, not failed.
    ListDuplicates(codes.get(), live, code_length, "道路点", "道路点重複チェック");
    // The summary is logged only when the SYSTEM LOG setting is non-zero.
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, "lnNumIndex=%ld, lnNumNodeStore=%ld, BRN_MakeDrotenNodeIndex returns=%d",
                  static_cast<long>(live), static_cast<long>(records), 1);
    *count = live;
    return codes;
}

// Kills each section whose end A or end B is missing from node_codes, the index
// MakeDrotenNodeIndex sorted. Only the section's code is zeroed before it is written back in
// place; its end codes stay, and the test still reads end B as 9 afterwards.
int CheckLinkStore(int64_t count, const double *node_codes, const char *ini) {
    int32_t code_length = GetCodeLength(ini);
    std::string path = NetworkFile(ini, kLinkStoreFile);
    // Counted before the do block, so the log line shows the total even when the open fails.
    int64_t links = FileRecordCount(path, sizeof(LinkStore));
    int64_t killed = 0;
    bool ok = false;
    do {
        if (!StepText("Checking Link Data ...")) break;
        File file(path, File::kReadWrite);
        if (!file.IsOpen()) {
            Report("File Error in BRN_CheckLinkStore", "Can't open LINKSTORE(%s) !", path);
            break;
        }
        RecordStream<LinkStore> stream(file);
        int64_t i = 0;
        bool write_failed = false;
        for (; i < links; ++i) {
            const LinkStore *link = stream.Next();
            if (link == nullptr) break;
            // Both ends must be found. Killed points are not in the index, so sections that lead
            // to points killed by CheckNodeStoreFromLinkStore are killed too.
            if (IsCodeInIndex(link->nodeCodeA, count, node_codes, code_length) &&
                IsCodeInIndex(link->nodeCodeB, count, node_codes, code_length))
                continue;
            LinkStore dead = *link;
            dead.linkCode = 0.0;
            if (!file.WriteAt(i, &dead, sizeof dead)) {
                ReportAt("File Error", "Can't write LINKSTR.WRK(%s) at %ld !", path, i);
                write_failed = true;
                break;
            }
            ++killed;
        }
        if (write_failed) break;
        if (i < links) {
            ReportShortRead("LinkStorage", i, links);
            break;
        }
        ok = true;
    } while (false);
    LogFormat(true, "LinkStore=%ld Killed Links=%ld, BRN_CheckLinkStore returns=%s", static_cast<long>(links),
              static_cast<long>(killed), ok ? "OK" : "ERROR");
    return ok ? 1 : 0;
}

// Lists the dummies already in the link file, then walks the road points. Each live twin pair gets
// one dummy section appended, and the dummy's code is entered into both twins' free slots.
int MakeDummyLinks(int64_t count, const double *node_codes, const char *ini) {
    const char *file_caption = "File Error in BRN_MakeDummyLinks";
    int32_t code_length = GetCodeLength(ini);
    if (!CheckCodeLength(code_length, "Logic Error in BRN_MakeDummyLinks")) return 0;
    if (!StepText("Making Dummy Link...")) return 0;

    std::string link_path = NetworkFile(ini, kLinkStoreFile);
    std::string node_path = NetworkFile(ini, kNodeStoreFile);
    // Counted before the files are opened without sharing.
    int64_t link_count = FileRecordCount(link_path, sizeof(LinkStore));
    int64_t node_count = FileRecordCount(node_path, sizeof(NodeStore));
    File links(link_path, File::kReadWrite);
    if (!links.IsOpen()) {
        Report(file_caption, "Can't open the LinkStore(%s) !", link_path);
        return 0;
    }
    File nodes(node_path, File::kReadWrite);
    if (!nodes.IsOpen()) {
        Report(file_caption, "Can't open the NODESTORE(%s) !", node_path);
        return 0;
    }

    // The starting room is a hundredth of the section count, but at least 8192. For example,
    // 2,000,000 sections give 20,000 entries, while 500,000 give 8192.
    uint64_t room = std::max<uint64_t>(static_cast<uint64_t>(link_count) / 100, 8192);
    PageArray<DummyEntry> list;
    // If the full room cannot be had, a tenth of it is tried before the step fails; add_to_list
    // grows the list later in any case.
    if (!list.Allocate(room) && !list.Allocate(room / 10)) {
        char text[160];
        std::snprintf(text, sizeof text, "Can't allocate memory for the DummyLink Storage : num link store = %ld",
                      static_cast<long>(link_count));
        ReportError(nullptr, text, "Memory Error in BRN_MakeDummyLinks");
        return 0;
    }
    int64_t listed = 0;
    // Maps an unordered twin pair to its dummy's code; the node walk consults this map.
    std::unordered_map<std::pair<int64_t, int64_t>, double, PairHash> by_pair;
    // Builds the key from the two codes' bit patterns with the smaller first, so (P, Q) and (Q, P)
    // give one key.
    auto pair_key = [](double a, double b) {
        int64_t x = CodeBits(a), y = CodeBits(b);
        return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
    };
    // Grows the list by one entry when it is full, then stores the entry and maps the pair.
    // emplace keeps the first code when the pair is already mapped.
    auto add_to_list = [&](double link, double node, double twin) {
        if (static_cast<uint64_t>(listed) >= list.size() && !list.Grow(static_cast<uint64_t>(listed) + 1)) {
            char text[120];
            std::snprintf(text, sizeof text, "Can't re-allocate the memory for DummyLinkIndex at %ld!",
                          static_cast<long>(listed));
            ReportError(nullptr, text, "Memory Error");
            return false;
        }
        list[listed++] = DummyEntry{link, node, twin, {}};
        by_pair.emplace(pair_key(node, twin), link);
        return true;
    };

    // Dummy links of an earlier run on the same work files are listed first, so a
    // second run neither makes them again nor reuses their numbers.
    int64_t dummies = 0;
    {
        RecordStream<LinkStore> stream(links);
        while (const LinkStore *link = stream.Next()) {
            // A live section counts as an earlier dummy only when its class is the dummy class and
            // its code yields a positive dummy number.
            if (IsZeroCode(link->linkCode, code_length) || link->roadClass != kDummyRoadClass) continue;
            int64_t n = DummyLinkNumber(link->linkCode, code_length);
            if (n <= 0) continue;
            if (!add_to_list(link->linkCode, link->nodeCodeA, link->nodeCodeB)) return 0;
            // dummies ends as the highest number seen, so the next dummy takes the number after
            // it; with none found, the first dummy is number 1.
            dummies = std::max(dummies, n);
        }
    }
    // After the seek, every Write on links appends after the last record.
    if (!links.SeekEnd()) {
        Report("File Error", "Can't append the LINKSTORE(%s)", link_path);
        return 0;
    }

    int64_t walked = 0;
    int64_t made = 0;
    bool ok = true;
    RecordStream<NodeStore> stream(nodes);
    // The loop ends on the first failure through ok, or when the node file runs short.
    for (int64_t i = 0; i < node_count && ok; ++i) {
        const NodeStore *read = stream.Next();
        if (read == nullptr) break;
        ++walked;
        // Killed points and points without a twin make no dummy.
        if (IsZeroCode(read->nodeCode, code_length) || IsZeroCode(read->twinCode, code_length)) continue;
        NodeStore point = *read;
        // The pair already has a dummy, either made earlier in this walk by the twin or found in
        // the first pass. The point only gets that code entered, and it is written back only if a
        // slot changed.
        auto known = by_pair.find(pair_key(point.nodeCode, point.twinCode));
        if (known != by_pair.end()) {
            if (EnterLinkCode(&point, known->second, code_length) && !nodes.WriteAt(i, &point, sizeof point)) {
                Report("File Error", "Can't write the NODESTORE(%s)!", node_path);
                ok = false;
            }
            continue;
        }
        // A twin that is not a live point in the index gets no dummy, as with twin code 999 in the
        // test.
        if (!IsCodeInIndex(point.twinCode, count, node_codes, code_length)) continue;

        LinkStore dummy{};
        // Numbers continue after the highest dummy; with none before, number 1 at length 18 gives
        // the code bits 990000000000000001 that the test checks.
        dummy.linkCode = DummyLinkCode(++dummies, code_length);
        // End A is the twin met first in the file, and end B is the other twin.
        dummy.nodeCodeA = point.nodeCode;
        dummy.nodeCodeB = point.twinCode;
        dummy.cityCode = kDummyCityCode;
        dummy.roadClass = kDummyRoadClass;
        dummy.widthClass = kDummyWidthClass;
        if (!links.Write(&dummy, sizeof dummy)) {
            Report("File Error", "Can't append the LINKSTORE(%s)", link_path);
            ok = false;
            break;
        }
        ++made;
        // This count is kept only for the log line, which then includes the new dummies.
        ++link_count;
        // A point whose slots are all taken keeps them unchanged. The dummy is still made and
        // listed, and the other twin receives it through the map.
        if (EnterLinkCode(&point, dummy.linkCode, code_length) && !nodes.WriteAt(i, &point, sizeof point)) {
            Report("File Error", "Can't write the NODESTR.WRK(%s)!", node_path);
            ok = false;
            break;
        }
        // Mapping the pair sends the other twin, met later in the walk, into the known branch
        // instead of making a second dummy.
        if (!add_to_list(dummy.linkCode, dummy.nodeCodeA, dummy.nodeCodeB)) ok = false;
    }
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, "lnCtr=%ld lnNumNodeStore=%ld lnNumLinkStore=%ld lnDummyCtr=%ld, BRN_MakeDummyLinks returns=%d",
                  static_cast<long>(walked), static_cast<long>(node_count), static_cast<long>(link_count),
                  static_cast<long>(made), ok ? 1 : 0);
    return ok ? 1 : 0;
}

}  // namespace kvr
