/*
 * Appends one route to the route-name file as rows with running time, distance and optional fares.
 * Run traces the route, opens the node and link name files, and then either writes a header and a
 * start row or, when the file already has content, reads back the last row so its totals carry on.
 * It then walks each pair of consecutive nodes, writing a link row and a node row, and Finish
 * truncates the file at the last write. The `pos_` offset is shared by every write, and the
 * carried totals and remembered names link the calls together.
 */
#include "roadnet/route_name_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <string>
#include <vector>

#include "formats/real_code.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/fare_walk.h"
#include "roadnet/route_trace.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "utility/file_io.h"

namespace kvr {
namespace {

using namespace report_flag;

// ReadBack looks at most this many bytes back from the end for the last row's separators.
constexpr int64_t kReadBackLimit = 512;

// A line built from formats whose ',' become TABs with the TAB flag; the
// arguments (names among them) are never changed.
class Line {
public:
    explicit Line(uint32_t flags) : tab_(flags & kTab) {}
    // Only the format's commas become TABs, so a comma inside a name argument stays. Each call
    // appends at most 511 characters, and nothing is appended when vsnprintf returns 0 or less.
    __attribute__((format(printf, 2, 3))) void Add(const char *format, ...) {
        std::string f(format);
        if (tab_)
            for (char &c : f)
                if (c == ',') c = '\t';
        va_list args;
        va_start(args, format);
        char piece[512];
        const int n = std::vsnprintf(piece, sizeof piece, f.c_str(), args);
        va_end(args);
        // vsnprintf returns the full length it wanted to write, so the count is clamped to what
        // fits in `piece`.
        if (n > 0) text_.append(piece, std::min<size_t>(static_cast<size_t>(n), sizeof piece - 1));
    }
    const std::string &text() const { return text_; }

private:
    bool tab_;
    std::string text_;
};

// The code fields: "PREF",CODE, or the whole code with kNoPref. A code field of an
// 18-digit network holds the integer's bits, a tiny positive double.
std::string CodeFields(double code, uint32_t flags) {
    char out[64];
    // A value below 1.0 whose CodeBits is positive is read as an 18-digit code rather than a plain
    // number.
    const bool digits18 = code < 1.0 && CodeBits(code) > 0;
    if (digits18) {
        const int64_t value = CodeBits(code);
        if (flags & kNoPref)
            std::snprintf(out, sizeof out, "%018" PRId64, value);
        else
            std::snprintf(out, sizeof out, "\"%02d\",%ld", static_cast<int>(value / 10000000000000000LL),
                          static_cast<long>(value % 10000000000000000LL));
    } else if (flags & kNoPref) {
        // The whole code is printed zero-padded to 14 digits, with no fraction.
        std::snprintf(out, sizeof out, "%014.0lf", code);
    } else {
        // This divides by 10^12. For example, 13000000004567 gives p = 13 and rest = 4567, so the
        // output is "13",4567. A prefix outside the int32 range becomes 0.
        const double pref = code / 10000 / 10000 / 10000;
        const int32_t p = pref > -2.1e9 && pref < 2.1e9 ? static_cast<int32_t>(pref) : 0;
        // The rest keeps its low 32 bits, as a 32-bit field would.
        const double rest = code - p * 1.0e12;
        const int64_t whole = rest > -9.2e18 && rest < 9.2e18 ? static_cast<int64_t>(rest) : 0;
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
        std::snprintf(out, sizeof out, "\"%02d\",%ld", p, static_cast<long>(r));
    }
    // These fields reach Line through %s, which Line never converts, so the TABs are put in here.
    if (flags & kTab)
        for (char *c = out; *c != '\0'; ++c)
            if (*c == ',') *c = '\t';
    return out;
}

// Record names fill up to 20 bytes and may lack a terminator, so strnlen stops at 20.
std::string Name20(const char *field) { return std::string(field, strnlen(field, 20)); }

class Report {
public:
    Report(LibObject *lpDs, int32_t origin, uint32_t flags) : o_(lpDs), origin_(origin), flags_(flags) {}

    // Returns 1 on success. It returns 0 when the route can't be traced, the report file can't be
    // opened, ReadBack fails, or a write or the final truncation fails.
    int32_t Run(int32_t destination) {
        const bool trf = flags_ & kTrafficRules;
        if (!TraceWholeRoute(o_, origin_, destination, trf, &nodes_)) return 0;
        // This lets a route from a node to itself still make one loop pass, which writes a final
        // row.
        if (nodes_.size() == 1 && origin_ == destination) nodes_.push_back(destination);

        char path[260];
        FNAME_GetNodeNameFileName(path, o_->szWorkDir);
        // A name file that fails to open is not fatal. NodeName then returns "", and the link part
        // is skipped.
        node_names_.Open(path, weq::File::kReadRandom);
        FNAME_GetLinkNameFileName(path, o_->szWorkDir);
        link_names_.Open(path, weq::File::kReadRandom);

        // The size is taken before the create-mode open, which decides whether to start a new list
        // or continue an old one.
        const int64_t size = weq::FileSize(o_->szRouteNameFile);
        weq::File file(o_->szRouteNameFile, weq::File::kReadWriteCreate);
        if (!file.IsOpen()) return 0;
        // `file_` points to a local object, so it is valid only inside this call.
        file_ = &file;
        walk_ = (flags_ & kFares) && o_->lpFare != nullptr;
        if (walk_) TOLL_ResetFareWalk(o_->lpFare);

        if (size > 5) {
            // On failure this returns without Finish, so no truncation happens.
            if (!ReadBack(size)) return 0;
        } else {
            pos_ = 0;
            if (!Header() || !FirstRow()) return Finish(0);
        }
        int32_t result = 1;
        // Step i covers the link from node i-1 to node i and then node i itself, and the loop
        // stops at the first failure.
        for (size_t i = 1; i < nodes_.size() && result == 1; ++i) {
            if (link_names_.IsOpen() && (flags_ & (kLinkRows | kFares)) && !LinkPart(i)) result = 0;
            // The last node is written even without kNodeRows, so the totals always end up in a
            // row.
            if (result == 1 && ((flags_ & kNodeRows) || i + 1 == nodes_.size()) && !NodePart(i)) result = 0;
        }
        return Finish(result);
    }

private:
    int32_t Finish(int32_t result) {
        // A rewritten last row shorter than before leaves nothing of the old one.
        if (!file_->Seek(pos_) || !file_->Truncate() || !file_->Flush()) return 0;
        return result;
    }

    bool Write(const std::string &text) {
        // It seeks before each write because ReadBack can move `pos_` back inside the file.
        if (!file_->Seek(pos_) || !file_->Write(text.data(), text.size())) return false;
        pos_ += static_cast<int64_t>(text.size());
        return true;
    }

    char Separator() const { return (flags_ & kTab) ? '\t' : ','; }

    std::string NodeName(int32_t node) {
        if (!node_names_.IsOpen() || node < 0) return "";
        kvr::NodeName record{};
        // Records are fixed-size and indexed by node. A negative node, a missing file or a failed
        // read gives "".
        if (!node_names_.ReadAt(int64_t{node} * int64_t{sizeof record}, &record, sizeof record)) return "";
        return Name20(record.name);
    }

    void AddXY(Line *line, double x, double y) const {
        if (flags_ & kXY) line->Add(",%.6lf,%.6lf", x, y);
    }
    void AddNodeXY(Line *line, int32_t node) const {
        // Stored coordinates are divided by 1,000,000. For example, 139691706 becomes 139.691706.
        AddXY(line, DDIJ_GetNodeX(o_, node) / 1000000.0, DDIJ_GetNodeY(o_, node) / 1000000.0);
    }

    // The columns here must match the row builders and the separator count in ReadBack.
    bool Header() {
        Line line(flags_);
        line.Add("\"SE\",\"LINK\"");
        if (!(flags_ & kNoPref)) line.Add(",\"PREF\"");
        line.Add(",\"CODE\",\"NAME\",\"TIME\",\"DIST\"");
        if (flags_ & kFares) line.Add(",\"FareSS\",\"FareS\",\"FareM\",\"FareL\",\"FareLL\"");
        if ((flags_ & kFares) && !(flags_ & kNoIcType)) line.Add(",\"ICType\"");
        if (flags_ & kXY) line.Add(",\"X\",\"Y\"");
        line.Add("\r\n");
        return Write(line.text());
    }

    // The start node gets SE 1 and zero time, distance and fares.
    bool FirstRow() {
        const int32_t node = nodes_.front();
        Line line(flags_);
        line.Add("1,0,%s,\"%s\",0,0", CodeFields(DDIJ_GetRealNodeCode(o_, node), flags_).c_str(),
                 NodeName(node).c_str());
        if (flags_ & kFares) line.Add(",0,0,0,0,0");
        if ((flags_ & kFares) && !(flags_ & kNoIcType)) line.Add(",0");
        AddNodeXY(&line, node);
        line.Add("\r\n");
        return Write(line.text());
    }

    // Takes the carried values from the last row; with fares rewrites that row's
    // fare columns as zeros. False when the separators are not found.
    bool ReadBack(int64_t size) {
        // This counts separators from the end back to the one before TIME. For example, kFares|kXY
        // with ICType gives 8+2 = 10, for the fields TIME, DIST, five fares, IC, X and Y.
        int separators = (flags_ & kFares) ? ((flags_ & kNoIcType) ? 7 : 8) : 2;
        if (flags_ & kXY) separators += 2;
        // Reads at most the last 513 bytes.
        const int64_t from = std::max<int64_t>(0, size - kReadBackLimit - 1);
        std::string tail(static_cast<size_t>(size - from), '\0');
        if (!file_->ReadAt(from, tail.data(), tail.size())) return false;
        int64_t at = static_cast<int64_t>(tail.size());
        int passed = 0;
        while (passed < separators) {
            // Fails when the read start is passed or more than 512 bytes have been scanned.
            if (--at < 0 || static_cast<int64_t>(tail.size()) - at > kReadBackLimit) return false;
            if (tail[static_cast<size_t>(at)] == Separator()) ++passed;
        }
        // Fields from just after the last separator found.
        std::vector<std::string> fields;
        std::string field;
        // CR and LF are dropped so the line end doesn't join the last field.
        for (size_t k = static_cast<size_t>(at) + 1; k < tail.size(); ++k) {
            const char c = tail[k];
            if (c == Separator()) {
                fields.push_back(field);
                field.clear();
            } else if (c != '\r' && c != '\n') {
                field += c;
            }
        }
        fields.push_back(field);
        // A missing field counts as 0.
        auto number = [&](size_t k) { return k < fields.size() ? std::strtoll(fields[k].c_str(), nullptr, 10) : 0; };
        time_ = number(0);
        dist_ = number(1);
        pos_ = size;
        // Without fares, writing resumes at the end of the file, and the old row stays as it is.
        if (!(flags_ & kFares)) return true;
        // The old fares are added to this call's final row.
        for (size_t k = 0; k < 5; ++k) fares_[k] = number(2 + k);
        size_t next = 7;
        const long ic_type = (flags_ & kNoIcType) ? 0 : static_cast<long>(number(next++));
        const double x = next < fields.size() ? std::strtod(fields[next].c_str(), nullptr) : 0.0;
        const double y = next + 1 < fields.size() ? std::strtod(fields[next + 1].c_str(), nullptr) : 0.0;
        // The first fare field starts after the second separator from the last one found.
        int64_t first_fare = at + 1;
        // Starting at TIME, each find skips one field, past TIME and then DIST, landing on the
        // first fare.
        for (int k = 0; k < 2; ++k) first_fare = static_cast<int64_t>(tail.find(Separator(), static_cast<size_t>(first_fare))) + 1;
        Line line(flags_);
        line.Add("0,0,0,0,0");
        if (!(flags_ & kNoIcType)) line.Add(",%ld", ic_type);
        AddXY(&line, x, y);
        line.Add("\r\n");
        // Overwrites from the first fare column onward: the fares become zeros, and the IC type
        // and X/Y are rewritten. Finish then trims any leftover bytes.
        pos_ = from + first_fare;
        return Write(line.text());
    }

    bool LinkPart(size_t i) {
        const int32_t link = LNK_GetLinkBetweenNodes(o_, nodes_[i - 1], nodes_[i]);
        // With no link between the two nodes, the step is skipped as a success.
        if (link < 0) return true;
        const double code = LNK_GetRealLinkCode(o_, link);
        LinkName record{};
        std::string name;
        if (DDIJ_ReadLinkNameRecord(link_names_.Handle(), link, &record)) name = Name20(record.name);
        int32_t event = -1;
        FareName fare_name{};
        FareTwo pair{};
        FareThree flat{};
        if (walk_) {
            // Without a fare walk or a matching fare link, `event` stays -1.
            const int32_t at = TOLL_SearchFareLink(*o_->lpFare, code);
            if (at >= 0) event = TOLL_StepRouteLink(o_, at, &fare_name, &pair, &flat);
        }
        // Rows without a fare event are skipped for an empty name or one equal to either of the
        // last two link names. Skipped rows leave those names unchanged.
        if (event < 0 && (name.empty() || name == last_links_[0] || name == last_links_[1])) return true;
        Line line(flags_);
        const std::string fields = CodeFields(code, flags_);
        if (!(flags_ & kFares)) {
            line.Add("0,1,%s,\"%s\",0,0", fields.c_str(), name.c_str());
        } else if (event >= 1) {
            const FareValues none{};
            // Events 1, 2, 15 and 16 take the pair fares, events 3–10 the flat fares, and other
            // positive events zeros. Event 0 falls to the zero-fare row.
            const FareValues &f = (event == 1 || event == 2 || event == 15 || event == 16) ? pair.fares
                                  : (event >= 3 && event <= 10)                              ? flat.fares
                                                                                             : none;
            // 31 bytes are copied into zeroed 33-byte buffers, so the strings are always
            // terminated.
            char road[33] = {}, ic[33] = {};
            std::memcpy(road, fare_name.roadName, 31);
            std::memcpy(ic, fare_name.icName, 31);
            line.Add("0,1,%s,\"%s %s\",0,0,%ld,%ld,%ld,%ld,%ld", fields.c_str(), road, ic, static_cast<long>(f.fareSS),
                     static_cast<long>(f.fareS), static_cast<long>(f.fareM), static_cast<long>(f.fareL),
                     static_cast<long>(f.fareLL));
            if (!(flags_ & kNoIcType)) line.Add(",%d", event);
        } else {
            line.Add("0,1,%s,\"%s\",0,0,0,0,0,0,0", fields.c_str(), name.c_str());
            if (!(flags_ & kNoIcType)) line.Add(",0");
        }
        if (event >= 1)
            AddXY(&line, fare_name.x, fare_name.y);
        else
            AddXY(&line, 0.0, 0.0);
        line.Add("\r\n");
        // Without kLinkRows only fare-event rows are written, but the name history is still
        // updated.
        if (((flags_ & kLinkRows) || event >= 1) && !Write(line.text())) return false;
        last_links_[1] = last_links_[0];
        last_links_[0] = name;
        return true;
    }

    bool NodePart(size_t i) {
        const int32_t node = nodes_[i];
        const bool last = i + 1 == nodes_.size();
        const std::string name = NodeName(node);
        // Intermediate nodes with an empty name or the same name as the previous node row are
        // skipped. The last node is never skipped.
        if (!last && (name.empty() || name == last_node_)) return true;
        int64_t time = 0, dist = 0;
        NodeCosts(node, &time, &dist);
        Line line(flags_);
        line.Add("%d,0,%s,\"%s\",%ld,%ld", last ? 1 : 0, CodeFields(DDIJ_GetRealNodeCode(o_, node), flags_).c_str(),
                 name.c_str(), static_cast<long>(time_ + time), static_cast<long>(dist_ + dist));
        if (flags_ & kFares) {
            if (last) {
                int64_t f[5];
                // The final fares are the carried values plus the walk's totals.
                for (int k = 0; k < 5; ++k) f[k] = fares_[k] + (walk_ ? o_->lpFare->lnTotal[k] : 0);
                line.Add(",%ld,%ld,%ld,%ld,%ld", static_cast<long>(f[0]), static_cast<long>(f[1]), static_cast<long>(f[2]),
                         static_cast<long>(f[3]), static_cast<long>(f[4]));
            } else {
                line.Add(",0,0,0,0,0");
            }
            if (!(flags_ & kNoIcType)) line.Add(",0");
        }
        AddNodeXY(&line, node);
        line.Add("\r\n");
        if (!Write(line.text())) return false;
        last_node_ = name;
        // After a node row, a link name may repeat.
        last_links_[0].clear();
        last_links_[1].clear();
        return true;
    }

    // On a plain route the calc buffers supply both values. On a traffic-rule route the node's
    // DSecTime value is the time and TrfRouteSum(true) the distance, and kTrfByDistance swaps
    // these roles.
    void NodeCosts(int32_t node, int64_t *time, int64_t *dist) const {
        if (!(flags_ & kTrafficRules)) {
            *time = o_->lpCalcBuffer[node].cost;
            *dist = o_->lpCalcDistance[node];
        } else if (!(flags_ & kTrfByDistance)) {
            *time = DDIJ_GetNodeDSecTimeTrf(o_, node);
            *dist = TrfRouteSum(o_, origin_, node, true);
        } else {
            *time = TrfRouteSum(o_, origin_, node, false);
            *dist = DDIJ_GetNodeDSecTimeTrf(o_, node);
        }
    }

    LibObject *o_;
    int32_t origin_;
    uint32_t flags_;
    std::vector<int32_t> nodes_;
    weq::File node_names_, link_names_;
    // Set by Run to its local file.
    weq::File *file_ = nullptr;
    // Offset of the next write.
    int64_t pos_ = 0;
    bool walk_ = false;
    // Totals carried from the file's last row, or zero for a new list.
    int64_t time_ = 0, dist_ = 0, fares_[5] = {};
    // The last node name written and the last two link names seen, used to skip repeated rows.
    std::string last_node_, last_links_[2];
};

}  // namespace

// Returns 0 for a null object. Allocation failures are logged and also return 0.
int32_t DDIJ_OutputCalcRouteName(LibObject *lpDs, int32_t origin, int32_t destination, uint32_t flags) {
    if (lpDs == nullptr) return 0;
    try {
        Report report(lpDs, origin, flags);
        return report.Run(destination);
    } catch (const std::bad_alloc &) {
        ADMN_SaveLog(lpDs, "Can't allocate the route buffer !", "Memory Error in DDIJ_OutputCalcRouteName");
        return 0;
    }
}

}  // namespace kvr
