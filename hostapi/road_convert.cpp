/*
 * Turns the road work files NODESTR.WRK and LINKSTR.WRK into LINK.IFF and NODE.IFF.
 * Conversion::Run calls its passes in a fixed order and stops at the first that returns false.
 * Each pass after Paths reads a work file with RecordReader, may rewrite records in place at their
 * own offsets, and reports progress through Report and Due. The passes share record counts and two
 * sorted arrays searched with Window: the node index, built by NodeIndexPass and released by
 * LinkIffPass, and the link index, filled and sorted by LinkIffPass and searched by NodeIffPass.
 * MakeRoadNetworks wraps one run in the progress dialog and then hands the result to
 * make_networks.
 */
#include "hostapi/road_convert.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "formats/transfer_files.h"
#include "hostapi/road_convert_rows.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/file_io.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace kvr::host {
namespace {

constexpr int64_t kReportEvery = 1000;     // records between two reports of a pass
constexpr int64_t kSortReportEvery = 5000;  // entries taken out between two reports of a sort
// Window stops halving once its range holds at most this many entries, then finishes with a binary
// search inside that range.
constexpr int64_t kWindow = 512;
constexpr size_t kBlockRecords = 1024;   // records per read of a pass
constexpr size_t kOutputChunk = 1 << 20;  // bytes of rows per write of an interchange file
constexpr double kCodeUnit = 1e12;        // prefecture unit of a code (the dummy-link range)

// One entry of the link index: a row of LINK.IFF.
struct LinkIndexEntry {
    double code;
    int32_t city;
    // LinkIffPass always writes reserved as 0; with it the entry takes 16 bytes, as the assert
    // below checks.
    int32_t reserved;
};
static_assert(sizeof(LinkIndexEntry) == 16);

// KeyOf gives Window and Sort one key for plain codes and for link-index entries, so one template
// serves the link-end index, the node index and the link index.
double KeyOf(double code) { return code; }
double KeyOf(const LinkIndexEntry &entry) { return entry.code; }

// Halves [lo, hi) while it holds more than kWindow entries; an equal key at mid moves lo there.
// Example: count 2000 with the code below items[1000] gives hi 1000; with the code at or above
// items[500] it gives lo 500; 500 entries remain, so lower_bound runs over [500, 1000). The answer
// is the first equal entry inside that window. An equal entry below lo is not reported. Count 0
// gives -1.
template <class T>
int64_t Window(double code, int64_t count, const T *items) {
    int64_t lo = 0;
    int64_t hi = count;
    while (hi - lo > kWindow) {
        const int64_t mid = (lo + hi) / 2;
        if (!(code < KeyOf(items[mid])))
            lo = mid;
        else
            hi = mid;
    }
    // The window is sorted, so its first equal entry is where a binary search of
    // the window lands: the answer of a scan, in fewer steps.
    const T *first = std::lower_bound(items + lo, items + hi, code,
                                      [](const T &item, double c) { return KeyOf(item) < c; });
    return first != items + hi && KeyOf(*first) == code ? first - items : -1;
}

// The entries of the table, whole pages grown one entry at a time.
struct DummyLink {
    // node and twin are the two end codes as given to Add; Find matches them in either order.
    double code;
    double node;
    double twin;
};

// Find scans the entries in the order Add entered them and returns the first one whose ends match
// in either order, so an earlier link of a pair hides a later one. A result of 0.0 means no link.
// Codes compare with ==, so -0 and +0 match.
class LiteralDummyTable : public DummyLinkTable {
public:
    double Find(double a, double b) const override {
        for (int64_t i = 0; i < count_; ++i) {
            const DummyLink &d = links_[i];
            if ((d.node == a && d.twin == b) || (d.node == b && d.twin == a)) return d.code;
        }
        return 0.0;
    }
    bool Add(double code, double a, double b) override {
        // Room doubles, so that a block is copied a logarithmic number of times.
        if (count_ == room_) {
            // Example: the first Add makes room for 256 links, the 257th grows it to 512 and the
            // 513th to 1024. A failed Grow leaves count_ and room_ as they were, and Add returns
            // false.
            const int64_t room = room_ < 256 ? 256 : 2 * room_;
            if (!links_.Grow(static_cast<uint64_t>(room))) return false;
            room_ = room;
        }
        links_[count_++] = {code, a, b};
        return true;
    }
    int64_t Count() const override { return count_; }

protected:
    weq::PageArray<DummyLink> links_;
    // count_ entries are in use; room_ is the size links_ was last grown to.
    int64_t count_ = 0;
    int64_t room_ = 0;
};

// The same list with the first link of each unordered code pair in a hash table.
class KeyedDummyTable : public LiteralDummyTable {
public:
    // One hash lookup on the unordered pair replaces the scan. Because emplace keeps the first
    // code stored under a key, the lookup gives the first link entered for the pair, as the scan
    // does.
    double Find(double a, double b) const override {
        const auto found = first_.find(Key(a, b));
        return found != first_.end() ? found->second : 0.0;
    }
    // The entry goes into the scan list first, so Count matches the literal form. If the hash
    // insert throws, --count_ takes that entry back out, and Add fails as it would when the list
    // cannot grow.
    bool Add(double code, double a, double b) override {
        if (!LiteralDummyTable::Add(code, a, b)) return false;
        try {
            first_.emplace(Key(a, b), code);  // an earlier link of the pair stays the answer
        } catch (const std::bad_alloc &) {
            --count_;
            return false;
        }
        return true;
    }

private:
    // Codes compared as doubles: +0 and -0 are one key, as they are equal.
    static uint64_t Bits(double v) {
        if (v == 0.0) v = 0.0;
        uint64_t bits;
        // memcpy reads the double's bytes as a 64-bit integer without breaking aliasing rules, so
        // equal non-zero codes give equal key halves.
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    using PairKey = std::pair<uint64_t, uint64_t>;
    // Puts the smaller code first, so Key(a, b) and Key(b, a) give one key, as Find and Add need
    // for either order.
    static PairKey Key(double a, double b) { return a < b ? PairKey{Bits(a), Bits(b)} : PairKey{Bits(b), Bits(a)}; }
    struct Hash {
        // Mixes both 64-bit halves of the key into one size_t; equal keys always hash alike.
        size_t operator()(const PairKey &k) const {
            uint64_t h = k.first * 0x9E3779B97F4A7C15ull;
            h ^= k.second + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    // Maps each pair key to the code of its first dummy link; nothing is ever removed from it.
    std::unordered_map<PairKey, double, Hash> first_;
};

// A file's whole records read front to back in blocks.
template <class T>
class RecordReader {
public:
    // The reader does not close the handle. It reads from byte 0 onward using its own offset_, and
    // it holds kBlockRecords records inside the object.
    explicit RecordReader(HANDLE file) : file_(file) {}
    // The next record; false at the end of the file (or a partial record) and
    // when the read fails.
    bool Next(T *out) {
        // A new block is read only when the current one is used up. A Fill that fails or brings no
        // whole record ends the reading.
        if (at_ == filled_ && !Fill()) return false;
        *out = block_[at_++];
        return true;
    }

private:
    bool Fill() {
        DWORD done = 0;
        at_ = filled_ = 0;
        if (!plat::ReadFileAt(file_, offset_, block_, static_cast<DWORD>(sizeof block_), &done)) return false;
        // offset_ moves by whole records only, so the bytes of a cut final record are read again
        // by the next Fill, give filled_ 0 and end the file. Example: with 24-byte records, 1030
        // bytes read give 42 records, and offset_ moves by 1008.
        filled_ = done / sizeof(T);
        offset_ += static_cast<int64_t>(filled_ * sizeof(T));
        return filled_ > 0;
    }
    HANDLE file_;
    T block_[kBlockRecords];
    size_t at_ = 0;
    size_t filled_ = 0;
    int64_t offset_ = 0;
};

// Writes at an absolute byte offset; the result is true only when every byte went out, so a short
// write counts as a failure.
bool WriteRecordAt(const weq::File &file, int64_t offset, const void *record, size_t size) {
    DWORD done = 0;
    return plat::WriteFileAt(file.Handle(), offset, record, static_cast<DWORD>(size), &done) && done == size;
}

// title and progress feed the bar during Sort, and progress takes the counts taken and total.
// order takes the codes and indices of an out-of-order pair, and caption is the title of that box.
struct SortTexts {
    const char *title;
    const char *progress;
    const char *order;
    const char *caption;
};
constexpr SortTexts kIndexSort = {"Sorting The Index", "Sorting Index %ld/%ld", "%014.0lf(Rec=%ld) > %014.0lf(Rec=%ld)",
                                  "Sort Error"};
constexpr SortTexts kLinkIndexSort = {"Sorting The Link Index L", "Sorting Link Index\r\n%ld/%ld",
                                      "%014.0lf(Rec=%ld) > %014.0lf(Rec=%ld) !", "Sort Error!"};

class Conversion {
public:
    Conversion(HWND owner, const RoadDataServices &services, const ConvertOptions &options)
        : owner_(owner), services_(services), options_(options) {}

    // Steps up to NODE.IFF; false when one failed or was cancelled.
    bool Run() {
        // The order carries data. LinkEndPass clears unused points before NodeIndexPass indexes
        // the rest. LinkCheckPass and DummyLinkPass query that index. DummyLinkPass appends links
        // that LinkIffPass must read, and it fills slots that NodeIffPass looks up in the link
        // index. The && chain stops at the first false and leaves the file changes of earlier
        // passes in place.
        return Paths() && LinkEndPass() && NodeIndexPass() && LinkCheckPass() && DummyLinkPass() && LinkIffPass() &&
               NodeIffPass();
    }

    // Both paths are set by Paths and stay empty if it fails; MakeRoadNetworks uses them to delete
    // the work files.
    const std::string &NodePath() const { return node_path_; }
    const std::string &LinkPath() const { return link_path_; }

private:
    // vsnprintf cuts text longer than 511 characters. The format attribute lets the compiler check
    // the arguments against the format.
    __attribute__((format(printf, 3, 4))) void Box(const char *caption, const char *format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        plat::MessageBeep(plat::MB_ICONSTOP);
        plat::MessageBox(owner_, text, caption, plat::MB_ICONSTOP);
    }

    // Shows the text and moves the bar; false once Cancel was pressed.
    static bool Report(const char *text, int64_t done, int64_t count) {
        // Both calls run before the test, so text and bar update even when the first call reports
        // a cancel. A count of 0 puts the bar at 0.
        const bool shown = weq::ProgressMessage(text) != 0;
        const double part = count > 0 ? static_cast<double>(done) / static_cast<double>(count) : 0.0;
        const bool moved = weq::ProcessBar(static_cast<float>(part)) != 0;
        return shown && moved;
    }
    // Passes report at their first record and after every further 1000 (r counts from 1).
    static bool Due(int64_t r) { return (r - 1) % kReportEvery == 0; }

    // message is a printf format with one %s, which is filled with the path.
    bool Open(weq::File *file, const std::string &path, weq::File::Mode mode, const char *message) {
        if (file->Open(path, mode)) return true;
        Box("File Error", message, path.c_str());
        return false;
    }

    // Sorts ascending with a heap sort that reports as it takes the entries out,
    // then reports each neighbouring pair out of order; false when cancelled.
    template <class T>
    bool Sort(T *items, int64_t count, const SortTexts &texts) {
        weq::ProgressMessage(texts.title);
        weq::ProcessBar(0.0f);
        // sift restores the max-heap below root within [0, end). It swaps the root with its larger
        // child until no child is larger.
        auto sift = [items](int64_t root, int64_t end) {
            for (;;) {
                int64_t child = 2 * root + 1;
                if (child >= end) return;
                if (child + 1 < end && KeyOf(items[child]) < KeyOf(items[child + 1])) ++child;
                if (!(KeyOf(items[root]) < KeyOf(items[child]))) return;
                std::swap(items[root], items[child]);
                root = child;
            }
        };
        // Builds the heap from the last parent down. A count of 0 or 1 skips both loops, so
        // nothing is sorted or reported.
        for (int64_t start = count / 2; start-- > 0;) sift(start, count);
        int64_t counter = 0;
        for (int64_t end = count - 1; end > 0; --end) {
            std::swap(items[0], items[end]);
            const int64_t taken = count - end;
            // Reports when the first entry is taken, then each time counter reaches 5000. Because
            // counter restarts at 1, reports fall at taken 1, 5000, 9999 and 14998. A cancel
            // returns with the array half sorted.
            if (taken == 1 || ++counter >= kSortReportEvery) {
                counter = 1;
                char text[128];
                std::snprintf(text, sizeof text, texts.progress, static_cast<long>(taken), static_cast<long>(count));
                if (!Report(text, taken, count)) return false;
            }
            sift(0, end);
        }
        // Shows one box for each neighbouring pair whose later key is smaller; these boxes do not
        // change the true result.
        for (int64_t i = 1; i < count; ++i)
            if (KeyOf(items[i]) < KeyOf(items[i - 1]))
                Box(texts.caption, texts.order, KeyOf(items[i - 1]), static_cast<long>(i - 1), KeyOf(items[i]),
                    static_cast<long>(i));
        weq::ProcessBar(1.0f);
        return true;
    }

    bool Paths() {
        // A missing work_folder service counts as an empty folder.
        folder_ = services_.work_folder ? services_.work_folder() : std::string();
        if (folder_.empty()) {
            // No work folder: nothing is read or written wherever the process runs.
            Box("File Error", "Can't open NODESTR.WRK(%s) !", kNodeStrWorkFile);
            return false;
        }
        node_path_ = weq::JoinPath(folder_, kNodeStrWorkFile);
        link_path_ = weq::JoinPath(folder_, kLinkStrWorkFile);
        // Counts whole records from the file sizes, and a negative size counts as 0. Trailing
        // bytes of a cut record are dropped: with 24-byte records, 250 bytes give 10.
        nodes_ = std::max<int64_t>(weq::FileSize(node_path_), 0) / static_cast<int64_t>(sizeof(NodeStrRecord));
        links_ = std::max<int64_t>(weq::FileSize(link_path_), 0) / static_cast<int64_t>(sizeof(LinkStrRecord));
        if (nodes_ < 1 || links_ < 1) {
            char text[256];
            std::snprintf(text, sizeof text, "Work Files (%s,%s) are not ready!", node_path_.c_str(),
                          link_path_.c_str());
            // The text goes in through "%s" so that a % inside a path is not read as a format.
            Box("File Error", "%s", text);
            return false;
        }
        return true;
    }

    // The link-end index, then the node check against it.
    bool LinkEndPass() {
        // ends holds both end codes of each section in file order, A at 2i and B at 2i+1, with two
        // spare entries.
        weq::PageArray<double> ends;
        if (!ends.Allocate(static_cast<uint64_t>(2 * links_ + 2))) {
            Box("Memory Error", "Can't allocate the memory for NodeIndex!");
            return false;
        }
        int64_t read = 0;
        {
            weq::File file;
            if (!Open(&file, link_path_, weq::File::kRead, "Can't open LINKSTR.WRK(%s) !")) return false;
            RecordReader<LinkStrRecord> in(file.Handle());
            LinkStrRecord rec;
            // Reads at most links_ records, the count Paths took from the file size.
            for (int64_t r = 1; r <= links_ && in.Next(&rec); ++r) {
                if (Due(r)) {
                    char text[128];
                    std::snprintf(text, sizeof text, "Setting LINK(%ld)\r\n%014.0lf\r\n%014.0lf-%014.0lf",
                                  static_cast<long>(r), rec.dLinkCode, rec.dNodeCodeA, rec.dNodeCodeB);
                    // A cancel breaks out early, so read stays below links_, and the pass ends
                    // with the short-read box below.
                    if (!Report(text, r, links_)) break;
                }
                ends[2 * read] = rec.dNodeCodeA;
                ends[2 * read + 1] = rec.dNodeCodeB;
                ++read;
            }
        }
        if (read < links_) {
            Box("File Error", "Read LinkStore data (%ld) is smaller than %ld!\r\nMaybe A file error!",
                static_cast<long>(read), static_cast<long>(links_));
            return false;
        }
        const int64_t count = 2 * links_;
        // Sorted so that Window can find a point's code among all section ends. Duplicates stay,
        // one for each section end.
        if (!Sort(ends.get(), count, kIndexSort)) return false;

        weq::File file;
        if (!Open(&file, node_path_, weq::File::kReadWrite, "Can't open NODESTR.WRK(%s) !")) return false;
        RecordReader<NodeStrRecord> in(file.Handle());
        NodeStrRecord rec;
        int64_t at_zero = 0;
        read = 0;
        // This loop runs to the end of the file, not to nodes_. Each cleared record is written
        // back behind the reader, which has passed that offset and never reads it again.
        for (int64_t r = 1; in.Next(&rec); ++r) {
            if (Due(r)) {
                char text[128];
                std::snprintf(text, sizeof text, "Checking NodeStorage(%ld)\r\n%014.0lf", static_cast<long>(r),
                              rec.dNodeCode);
                if (!Report(text, r, nodes_)) break;
            }
            // Code 0 is a point an earlier run cleared: never in use, even where a
            // section's end reads 0.
            if (rec.dNodeCode == 0.0 || Window(rec.dNodeCode, count, ends.get()) < 0) {
                static constexpr unsigned char kZero[20] = {};
                // Only the first 20 bytes are zeroed, and only when they are not zero already, so
                // a point cleared by an earlier run is not written again. The rest of the record
                // goes back as it was read.
                if (std::memcmp(&rec, kZero, sizeof kZero) != 0) {
                    std::memset(&rec, 0, sizeof kZero);
                    if (!WriteRecordAt(file, (r - 1) * static_cast<int64_t>(sizeof rec), &rec, sizeof rec)) {
                        Box("File Error", "Can't write NODESTR.WRK(%s) at %ld !", node_path_.c_str(),
                            static_cast<long>(r - 1));
                        return false;
                    }
                }
            } else if (rec.dX == 0.0 && rec.dY == 0.0) {
                // Only points kept in use are counted.
                ++at_zero;
            }
            ++read;
        }
        bool ok = true;
        // Both checks run, so a short read and the (0, 0) count can each show a box before the
        // pass fails.
        if (read < nodes_) {
            Box("File Error", "Read NodeStorage data (%ld) is smaller than %ld!\r\nMaybe A file error!",
                static_cast<long>(read), static_cast<long>(nodes_));
            ok = false;
        }
        // Two used points at (0, 0) are accepted; from three on, the data is refused.
        if (at_zero >= 3) {
            Box("Data Error", "There are %ld nodes at (X,Y)=(0,0)\r\nMaybe the data error!", static_cast<long>(at_zero));
            ok = false;
        }
        return ok;
    }

    // The sorted codes of the live road points.
    bool NodeIndexPass() {
        // Sized for every record plus two, although only codes above 0 go in; node_count_ counts
        // those.
        if (!node_index_.Allocate(static_cast<uint64_t>(nodes_ + 2))) {
            Box("Memory Error", "Can't allocate the memory for NodeIndex!");
            return false;
        }
        {
            weq::File file;
            if (!Open(&file, node_path_, weq::File::kRead, "Can't open NODESTR.WRK(%s) !")) return false;
            RecordReader<NodeStrRecord> in(file.Handle());
            NodeStrRecord rec;
            for (int64_t r = 1; r <= nodes_; ++r) {
                // A failed read shows a box and moves on to the next record number. It does not
                // fail the pass, and nothing is entered for that record.
                if (!in.Next(&rec)) {
                    Box("File Error", "Can't read the NodeStore(%s) at %ld!", node_path_.c_str(),
                        static_cast<long>(r - 1));
                    continue;
                }
                if (Due(r)) {
                    char text[128];
                    std::snprintf(text, sizeof text, "Setting NODE(%ld)\r\n%014.0lf", static_cast<long>(r),
                                  rec.dNodeCode);
                    if (!Report(text, r, nodes_)) return false;
                }
                // Codes of 0 (cleared points) and below stay out, so IsLiveNode never accepts 0.
                if (rec.dNodeCode > 0.0) node_index_[node_count_++] = rec.dNodeCode;
            }
        }
        return Sort(node_index_.get(), node_count_, kIndexSort);
    }

    // Valid only after NodeIndexPass has sorted node_index_, and until LinkIffPass releases it.
    bool IsLiveNode(double code) const { return Window(code, node_count_, node_index_.get()) >= 0; }

    // Clears the sections with an end that is no live road point.
    bool LinkCheckPass() {
        weq::File file;
        if (!Open(&file, link_path_, weq::File::kReadWrite, "Can't open LINKSTR.WRK(%s) !")) return false;
        RecordReader<LinkStrRecord> in(file.Handle());
        LinkStrRecord rec;
        int64_t read = 0;
        for (int64_t r = 1; in.Next(&rec); ++r) {
            if (Due(r)) {
                char text[128];
                std::snprintf(text, sizeof text, "Checking LinkStorage(%ld)\r\n%014.0lf", static_cast<long>(r),
                              rec.dLinkCode);
                if (!Report(text, r, links_)) break;
            }
            // If either end is missing from the node index, the section is cleared: its code and
            // sPref go to 0 and its ends stay. A section already 0 in both fields is not
            // rewritten.
            if (!IsLiveNode(rec.dNodeCodeA) || !IsLiveNode(rec.dNodeCodeB)) {
                if (rec.dLinkCode != 0.0 || rec.sPref != 0) {
                    rec.dLinkCode = 0.0;
                    rec.sPref = 0;
                    if (!WriteRecordAt(file, (r - 1) * static_cast<int64_t>(sizeof rec), &rec, sizeof rec)) {
                        Box("File Error", "Can't write LINKSTR.WRK(%s) at %ld !", link_path_.c_str(),
                            static_cast<long>(r - 1));
                        return false;
                    }
                }
            }
            ++read;
        }
        if (read < links_) {
            Box("File Error", "Read LinkStorage data (%ld) is smaller than %ld!\r\nMaybe A file error!",
                static_cast<long>(read), static_cast<long>(links_));
            return false;
        }
        return true;
    }

    // Both bounds are exclusive, so kDummyLinkBase itself is no dummy link. pref and city must
    // both hold the dummy values that DummyLinkPass writes.
    static bool IsDummyLink(const LinkStrRecord &rec) {
        return rec.dLinkCode > kDummyLinkBase && rec.dLinkCode < kDummyLinkBase + kCodeUnit &&
               rec.sPref == kDummyLinkPref && rec.nCityCode == kDummyLinkCity;
    }

    // Enters the code into the first free slot unless a slot holds it already;
    // true when the record changed.
    static bool EnterSlot(NodeStrRecord *rec, double code) {
        // Checked first so that a code entered by an earlier run is not entered a second time.
        for (double slot : rec->dLinkCode)
            if (slot == code) return false;
        for (double &slot : rec->dLinkCode) {
            // A slot below 1.0 counts as free, so 0 and any negative or fractional value get
            // overwritten. With no free slot the code is left out, and false keeps the record from
            // being rewritten.
            if (slot < 1.0) {
                slot = code;
                return true;
            }
        }
        return false;
    }

    // Joins each pair of live twin points with one dummy link.
    bool DummyLinkPass() {
        weq::File links;
        if (!Open(&links, link_path_, weq::File::kReadWrite, "Can't open LINKSTR.WRK(%s) !")) return false;
        weq::File nodes;
        if (!Open(&nodes, node_path_, weq::File::kReadWrite, "Can't open NODESTR.WRK(%s) !")) return false;
        std::unique_ptr<DummyLinkTable> table;
        try {
            // A throw from the factory is caught and leaves table null, so both a throw and a null
            // result end in the memory box.
            table = MakeDummyLinkTable(options_.dummy_table);
        } catch (const std::bad_alloc &) {
        }
        if (table == nullptr) {
            Box("Memory Error", "Can't allocate memory for the DummyLink Storage!");
            return false;
        }
        // The dummy links of an earlier run: numbering goes on after them and
        // their pairs get no second link.
        int64_t number = 0;
        // append_at ends as the byte offset just past the last whole record, which is where new
        // dummy links go. The bytes of a cut final record there are overwritten.
        int64_t append_at = 0;
        {
            RecordReader<LinkStrRecord> in(links.Handle());
            LinkStrRecord rec;
            while (in.Next(&rec)) {
                append_at += static_cast<int64_t>(sizeof rec);
                if (!IsDummyLink(rec)) continue;
                if (!table->Add(rec.dLinkCode, rec.dNodeCodeA, rec.dNodeCodeB)) {
                    Box("Memory Error", "Can't re-allocate the memory for DummyLinkIndex at %ld!",
                        static_cast<long>(table->Count()));
                    return false;
                }
                // Truncates the code's offset above the base. Example: a largest earlier dummy at
                // kDummyLinkBase + 7 gives number 7, so the first new link is kDummyLinkBase + 8.
                number = std::max(number, static_cast<int64_t>(rec.dLinkCode - kDummyLinkBase));
            }
        }
        RecordReader<NodeStrRecord> in(nodes.Handle());
        NodeStrRecord rec;
        int64_t made = 0;
        for (int64_t r = 1; in.Next(&rec); ++r) {
            if (Due(r)) {
                char text[128];
                std::snprintf(text, sizeof text, "Making Dummy Link...\r\n(%ld,%ld)", static_cast<long>(r),
                              static_cast<long>(made));
                // A cancel returns at once and leaves the links and slots written so far in the
                // files.
                if (!Report(text, r, nodes_)) return false;
            }
            // Only points whose code and twin are both above 0 take part.
            if (!(rec.dNodeCode > 0.0 && rec.dTwinCode > 0.0)) continue;
            // A pair already in the table, from an earlier run or from an earlier point of this
            // run, reuses its code with no liveness check. This is how a twin gets the same link
            // when its own record comes up.
            double code = table->Find(rec.dNodeCode, rec.dTwinCode);
            bool made_here = false;
            if (code == 0.0) {
                // A new link needs its twin in the node index.
                if (!IsLiveNode(rec.dTwinCode)) continue;
                code = kDummyLinkBase + static_cast<double>(++number);
                LinkStrRecord dummy;
                std::memset(&dummy, 0, sizeof dummy);
                dummy.dLinkCode = code;
                dummy.dNodeCodeA = rec.dNodeCode;
                dummy.dNodeCodeB = rec.dTwinCode;
                dummy.nCityCode = kDummyLinkCity;
                dummy.sPref = kDummyLinkPref;
                // The link is written before the point's slot and the table entry. links_ grows
                // with it, so LinkIffPass also reads the appended records.
                if (!WriteRecordAt(links, append_at, &dummy, sizeof dummy)) {
                    Box("File Error", "Can't append the LINKSTR.WRK(%s)", link_path_.c_str());
                    return false;
                }
                append_at += static_cast<int64_t>(sizeof dummy);
                ++links_;
                ++made;
                made_here = true;
            }
            // The point is rewritten at its own offset only when EnterSlot changed it.
            if (EnterSlot(&rec, code) &&
                !WriteRecordAt(nodes, (r - 1) * static_cast<int64_t>(sizeof rec), &rec, sizeof rec)) {
                Box("File Error", "Can't write the NODESTR.WRK(%s)!", node_path_.c_str());
                return false;
            }
            // Only new links are added to the table; a link that was found there is already in it.
            if (made_here && !table->Add(code, rec.dNodeCode, rec.dTwinCode)) {
                Box("Memory Error", "Can't re-allocate the memory for DummyLinkIndex at %ld!",
                    static_cast<long>(table->Count()));
                return false;
            }
        }
        return true;
    }

    // Writes an interchange file through a temporary one, so that a failed or
    // cancelled run never leaves a cut file under the name. `rows` fills the
    // file; its false means its own box was shown.
    bool WriteInterchange(const std::string &path, const char *open_message,
                          const std::function<bool(const std::function<bool(const std::string &)> &)> &rows,
                          const char *write_message, const int64_t *row_count) {
        // entered tells whether the replacement ran the callback at all. reported marks that rows
        // returned false, after its own box or after a cancel, so no second box follows.
        bool entered = false;
        bool reported = false;
        const bool done = weq::ReplaceFileAtomically(path, [&](weq::File &out) {
            entered = true;
            std::string buffer;
            // Rows gather in buffer and go out once it holds at least kOutputChunk (1,048,576)
            // bytes; rows of 100 bytes flush after 10,486 rows. A failed write returns false to
            // rows, which shows its own box.
            auto write = [&](const std::string &row) {
                buffer += row;
                if (buffer.size() < kOutputChunk) return true;
                const bool ok = out.Write(buffer.data(), buffer.size());
                buffer.clear();
                return ok;
            };
            if (!rows(write)) {
                reported = true;
                return false;
            }
            // The remainder is written last; an empty buffer writes nothing.
            return buffer.empty() || out.Write(buffer.data(), buffer.size());
        });
        if (done) return true;
        // With no callback, the open message is shown. Otherwise a false result after all rows
        // succeeded, such as the last flush failing, shows the write message with *row_count at
        // that moment.
        if (!entered)
            Box("File Error", open_message, path.c_str());
        else if (!reported)
            Box("File Error", write_message, path.c_str(), static_cast<long>(*row_count));
        return false;
    }

    std::string InterchangePath(const std::function<std::string()> &query, const char *name) const {
        const std::string given = query ? query() : std::string();
        // A missing service or an empty answer puts the file in the work folder under its fixed
        // name.
        return given.empty() ? weq::JoinPath(folder_, name) : given;
    }

    bool LinkIffPass() {
        // Assigning an empty array releases the node index, which no later step uses, before the
        // link index is allocated.
        node_index_ = weq::PageArray<double>();
        // Sized from links_, which now also counts the dummy links appended by DummyLinkPass.
        if (!link_index_.Allocate(static_cast<uint64_t>(links_ + 2))) {
            Box("Memory Error", "Can't allocate the memory for LinkIndexL!");
            return false;
        }
        weq::File file;
        if (!Open(&file, link_path_, weq::File::kRead, "Can't open LINKSTR.WRK(%s) !")) return false;
        const std::string path = InterchangePath(services_.link_iff, kLinkIffFile);
        auto rows = [&](const std::function<bool(const std::string &)> &write) {
            RecordReader<LinkStrRecord> in(file.Handle());
            LinkStrRecord rec;
            std::string row;
            for (int64_t r = 1; r <= links_; ++r) {
                if (!in.Next(&rec)) {
                    Box("File Error", "Can't read the LINKSTR.WRK(%s) at %ld !", link_path_.c_str(),
                        static_cast<long>(r - 1));
                    return false;
                }
                if (Due(r)) {
                    char text[2048];
                    std::snprintf(text, sizeof text, "Saving link.iff (%ld/%ld)\r\n%014.0lf", static_cast<long>(r),
                                  static_cast<long>(links_), rec.dLinkCode);
                    if (!Report(text, r, links_)) return false;
                }
                // Cleared sections (code 0) and codes below 0 get neither a row nor an index
                // entry. link_index_ therefore holds exactly the rows_ codes written to LINK.IFF.
                if (!(rec.dLinkCode > 0.0)) continue;
                link_index_[rows_] = {rec.dLinkCode, rec.nCityCode, 0};
                row.clear();
                AppendLinkIffRow(rec, &row);
                if (!write(row)) {
                    Box("File Error", "Can't write the LINK.IFF(%s) at %ld !", path.c_str(), static_cast<long>(rows_));
                    return false;
                }
                ++rows_;
            }
            return true;
        };
        if (!WriteInterchange(path, "Can't open LINK.IFF(%s) !", rows, "Can't write the LINK.IFF(%s) at %ld !", &rows_))
            return false;
        // Sorted only after the file is written; NodeIffPass searches it by code with Window.
        return Sort(link_index_.get(), rows_, kLinkIndexSort);
    }

    bool NodeIffPass() {
        weq::File file;
        if (!Open(&file, node_path_, weq::File::kRead, "Can't open NODESTR.WRK(%s) !")) return false;
        const std::string path = InterchangePath(services_.node_iff, kNodeIffFile);
        int64_t written = 0;
        auto rows = [&](const std::function<bool(const std::string &)> &write) {
            RecordReader<NodeStrRecord> in(file.Handle());
            NodeStrRecord rec;
            std::string row;
            for (int64_t r = 1; r <= nodes_; ++r) {
                if (!in.Next(&rec)) {
                    Box("File Error", "Can't read the NODESTR.WRK(%s) at %ld !", node_path_.c_str(),
                        static_cast<long>(r - 1));
                    return false;
                }
                if (Due(r)) {
                    char text[2048];
                    std::snprintf(text, sizeof text, "Saving node.iff (%ld/%ld)\r\n%014.0lf", static_cast<long>(r),
                                  static_cast<long>(nodes_), rec.dNodeCode);
                    if (!Report(text, r, nodes_)) return false;
                }
                if (!(rec.dNodeCode > 0.0)) continue;
                // Collects only those slot codes of the point that appear in the link index, so
                // codes of cleared sections drop out.
                double slots[8];
                int filled = 0;
                int32_t city = 0;
                for (double code : rec.dLinkCode) {
                    if (!(code > 0.0)) continue;
                    const int64_t at = Window(code, rows_, link_index_.get());
                    if (at < 0) continue;
                    // city is the smallest city among the point's listed links: links with cities
                    // 13 and 11 give 11.
                    if (filled == 0 || link_index_[at].city < city) city = link_index_[at].city;
                    slots[filled++] = code;
                }
                // A point with no listed link gets no row.
                if (filled == 0) continue;
                row.clear();
                AppendNodeIffRow(rec, city, slots, filled, &row);
                if (!write(row)) {
                    Box("File Error", "Can't write the NODE.IFF(%s) at %ld !", path.c_str(), static_cast<long>(written));
                    return false;
                }
                ++written;
            }
            return true;
        };
        return WriteInterchange(path, "Can't open NODE.IFF(%s) !", rows, "Can't write the NODE.IFF(%s) at %ld !",
                                &written);
    }

    HWND owner_;
    // services_ and options_ are references, so a Conversion must not outlive the objects passed
    // to its constructor.
    const RoadDataServices &services_;
    const ConvertOptions &options_;
    std::string folder_;
    std::string node_path_;
    std::string link_path_;
    int64_t nodes_ = 0;
    int64_t links_ = 0;  // grows by one per dummy link made
    // Holds node_count_ sorted codes of live points, from NodeIndexPass until LinkIffPass.
    weq::PageArray<double> node_index_;
    int64_t node_count_ = 0;
    weq::PageArray<LinkIndexEntry> link_index_;
    int64_t rows_ = 0;  // rows of LINK.IFF
};

}  // namespace

// Any kind other than kLiteral gives the hashed form.
std::unique_ptr<DummyLinkTable> MakeDummyLinkTable(DummyTableKind kind) {
    if (kind == DummyTableKind::kLiteral) return std::make_unique<LiteralDummyTable>();
    return std::make_unique<KeyedDummyTable>();
}

// Exposes Window for plain code arrays, giving the same answers as the conversion's own lookups.
int64_t WindowSearch(double code, int64_t count, const double *codes) { return Window(code, count, codes); }

int32_t MakeRoadNetworks(HWND owner, const RoadDataServices &services, const ConvertOptions &options) {
    if (owner == nullptr) owner = plat::GetForegroundWindow();
    // Owned windows stay disabled through the run and make_networks, and every path out enables
    // them again.
    weq::DisableOwnedWindows(owner);
    bool converted = false;
    Conversion job(owner, services, options);
    {
        // If the dialog does not open, the conversion still runs; only an opened dialog is closed.
        const bool opened = weq::OpenProgress(owner, "MI Data Convert", 1) != 0;
        weq::ProcessBar(0.0f);
        weq::ProgressMessage("Initializing...");
        weq::SetWaitCursor();
        converted = job.Run();
        if (opened) weq::CloseProgress();
    }
    int32_t result = 0;
    if (converted) {
        // make_networks runs only after every step has succeeded; without that service the result
        // is 0.
        result = services.make_networks ? services.make_networks(owner) : 0;
        // The work files are deleted only on a non-zero result; otherwise they stay as changed in
        // place.
        if (result != 0) {
            plat::DeleteFile(job.NodePath().c_str());
            plat::DeleteFile(job.LinkPath().c_str());
        }
    }
    weq::EnableOwnedWindows(owner);
    return result;
}

}  // namespace kvr::host
