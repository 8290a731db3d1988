// The distance matrix export: the core files of one run turned into MIF/MID
// tables of times, distances or one class's fares (split over files by the
// number of columns per file) and a two-point list with one row per pair.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "KVRLIB40.h"
#include "analyses/boxes.h"
#include "analyses/matrix.h"
#include "analyses/matrix_files.h"
#include "analyses/matrix_points.h"
#include "analyses/settings_ini.h"
#include "hostapi/host_state.h"
#include "platform/ui_dialogs.h"
#include "utility/asc_records.h"
#include "utility/file_io.h"
#include "utility/paths.h"

namespace kvr::analyses {

namespace {

enum Kind { kTime = 1, kDist = 2, kFare = 3, kTwoPoint = 4 };

constexpr const char *kFareClassNames[5] = {"二輪・軽通行料", "普通車通行料", "中型車通行料", "大型車通行料", "特大車通行料"};

struct MtrxExportParam {
    char COREDATA[260];
    char EXPORT[260];
    int32_t NUMCOLUMN, FROMISCOLUMN, TIME, DIST, FARE, TWOPOINT, TIMEUNIT, DISTUNIT, FARECARTYPE, NUMFILE;
};

// Returns an empty string when the folder is null or empty, so a missing folder setting yields an
// empty path rather than a bare file name.
std::string Joined(const char *folder, const std::string &name) {
    if (folder == nullptr || folder[0] == '\0') return {};
    char path[260] = {};
    weq::CombinePathFile(path, folder, name.c_str());
    return path;
}

// Returns 1 when the settings are read, and 0 after a box. FARECARTYPE is checked only when FARE
// is 1, so an out-of-range class with just the two-point list passes here. The matrix and fare
// code check the range again where they index by it.
int32_t GetExportParam(HWND owner, const char *ini, MtrxExportParam *p) {
    if (!ParamFileOpens(owner, ini, "File Error in MTRX_GetExportParam")) return 0;
    const SettingsIni settings(ini);
    settings.Field("FOLDER", "COREDATA", "", p->COREDATA, kPathTextMax);
    settings.Field("FOLDER", "EXPORT", "", p->EXPORT, kPathTextMax);
    settings.Numbers("OPTION", {{"NUMCOLUMN", &p->NUMCOLUMN}, {"FROMISCOLUMN", &p->FROMISCOLUMN}});
    settings.Numbers("OUTPUT", {{"TIME", &p->TIME}, {"DIST", &p->DIST}, {"FARE", &p->FARE}, {"TWOPOINT", &p->TWOPOINT},
                                {"TIMEUNIT", &p->TIMEUNIT}, {"DISTUNIT", &p->DISTUNIT}, {"FARECARTYPE", &p->FARECARTYPE}});
    settings.Numbers("FILENAME", {{"NUMFILE", &p->NUMFILE}});
    if (p->FARE == 1 && (p->FARECARTYPE < 1 || p->FARECARTYPE > 5)) {
        ErrorBox(owner, FormatText(512, "Invalid Car type (%s)!", std::to_string(p->FARECARTYPE).c_str()),
                 "Parameter Error in MTRX_GetExportParam");
        return 0;
    }
    return 1;
}

// Appends one name per record to `names`. It fails with the mismatch box when the file holds more
// or fewer records than `count`, or when a read returns anything but a record before end of file.
// For example, count 2 with a one-line file gives the box ending "(2)".
bool ReadPointNames(HWND owner, int32_t count, std::vector<std::string> *names, const char *point_file) {
    weq::File file;
    if (!file.Open(point_file, weq::File::kRead)) {
        ErrorBox(owner, FormatText(512, "Can't open the point file(%s)", point_file), "File Error in MTRX_ReadPointName");
        return false;
    }
    auto mismatch = [&]() {
        ErrorBox(owner, FormatText(512, "File records is unmatch with records paramater(%ld)", long{count}),
                 "Parameter Error in MTRX_ReadPointName");
        return false;
    };
    std::vector<char> line(kPointLineRoom);
    for (;;) {
        const weq::RecordRead read = weq::ReadAscRecord(file.Handle(), line.data(), kPointLineRoom);
        if (read == weq::RecordRead::EndOfFile) break;
        // The size is tested before push_back, so a surplus record fails at record count+1 without
        // being stored.
        if (read != weq::RecordRead::Record || static_cast<int32_t>(names->size()) >= count) return mismatch();
        names->push_back(PointName(line.data()));
    }
    if (static_cast<int32_t>(names->size()) < count) return mismatch();
    return true;
}

// A core file read whole; it must hold at least `needed` bytes.
bool ReadCalcResult(HWND owner, const std::string &path, int64_t needed, weq::WholeFile *out) {
    constexpr char kCaption[] = "File Error in MTRX_ReadCalcResult";
    const weq::WholeResult read = weq::ReadWholeFile(path, 64, out);
    if (read == weq::WholeResult::kOpenFailed) {
        ErrorBox(owner, FormatText(512, "Can't open the file(%s) !", path.c_str()), kCaption);
        return false;
    }
    if (read == weq::WholeResult::kAllocFailed) {
        ShowBox(owner, "memory not enough!", "KVR_DIS_MTRX_ExportCoreToMif", {plat::MB_ICONHAND, true, true, false});
        return false;
    }
    // An empty file fails even when `needed` is 0. For example, one from point and three to points
    // need 12 bytes, so an 8-byte time file is refused.
    if (read != weq::WholeResult::kOk || out->bytes == 0 || static_cast<int64_t>(out->bytes) < needed) {
        ErrorBox(owner, FormatText(512, "Can't read the file(%s) !", path.c_str()), kCaption);
        return false;
    }
    return true;
}

// Gathers everything the writers read: the settings, the calc block, the point names and the whole
// core files. Only the core files that MtrxExportCoreToMif chose to read hold data. Each accessor
// treats its buffer as an array indexed by cell = from * n_to + to.
struct Export {
    HWND owner = nullptr;
    MtrxExportParam param{};
    MtrxCalcParam calc{};
    int32_t n_from = 0, n_to = 0;
    std::vector<std::string> from_names, to_names;
    weq::WholeFile time, dist, fare;
    host::MifHeaderLines header;

    int32_t Time(int64_t cell) const { return time.As<int32_t>()[cell]; }
    int32_t Dist(int64_t cell) const { return dist.As<int32_t>()[cell]; }
    const MtrxFareCell &Fare(int64_t cell) const { return fare.As<MtrxFareCell>()[cell]; }
};

// Cells count tenths of a second (36000 per hour, 600 per minute). Unit 1 adds 300, half a minute,
// so the minutes round: 54000 gives 54300, 1 hour, 18300/600 = 30 minutes, "01:30", and 35999
// gives "01:00". Negatives show "-:-". Unit 2 rounds to whole minutes: 599 gives 1, and negatives
// pass unchanged. Any other unit gives empty text.
std::string TimeText(int32_t cell, int32_t unit) {
    if (unit == 1) {
        if (cell < 0) return "\"-:-\"";
        const int32_t t = cell + 300, hours = t / 36000, minutes = (t - hours * 36000) / 600;
        return FormatText(64, "\"%02d:%02d\"", hours, minutes);
    }
    if (unit == 2) return std::to_string(cell < 0 ? cell : static_cast<int32_t>(cell / 600.0 + 0.5));
    return {};
}

// Kilometres with one decimal, the division done in single precision.
std::string Km(int32_t cell) {
    // 12350 becomes the float just above 12.35, which prints "12.4". 12345 prints "12.3".
    const float km = static_cast<float>(cell) / 1000.0f;
    return FormatText(64, "\"%.01lf\"", static_cast<double>(km));
}

// Unit 1 quotes kilometres. A negative cell is quoted as its number ("-1") in matrix tables and as
// "-" in the two-point list. Unit 2 writes raw metres, negatives included.
std::string DistText(int32_t cell, int32_t unit, bool two_point) {
    if (unit == 1) {
        if (cell >= 0) return Km(cell);
        return two_point ? "\"-\"" : "\"" + std::to_string(cell) + "\"";
    }
    if (unit == 2) return std::to_string(cell);
    return {};
}

std::string ColumnName(const std::string &name) {
    // A name starting with a digit gets a leading underscore, "1st" becoming "_1st". Only the MIF
    // column definitions use this; MID row names are written as read.
    return !name.empty() && name[0] >= '0' && name[0] <= '9' ? "_" + name : name;
}

// With an empty EXPORT folder the path stays empty, so creating the file fails and shows its open
// box.
std::string OutPath(const Export &e, const std::string &base, const char *ext) {
    const std::string joined = Joined(e.param.EXPORT, base);
    return joined.empty() ? joined : joined + ext;
}

// A table file written piece by piece, the pieces gathered into large writes: a
// write that fails fails every piece it carried, as if each had gone alone.
class PieceFile {
public:
    bool Create(const std::string &path) { return file_.Open(path, weq::File::kCreate); }
    // Adds a piece; the number of pieces whose write failed meanwhile.
    int64_t Add(std::string_view piece) {
        // Each piece is counted so that a failing write can report how many pieces it carried.
        buffer_.append(piece);
        ++pieces_;
        // Drains once the buffer reaches kChunk (1 << 20 = 1048576 bytes). Smaller outputs are
        // written only by an explicit Drain.
        return buffer_.size() >= kChunk ? Drain() : 0;
    }
    // Writes what is gathered; the number of pieces whose write failed.
    int64_t Drain() {
        if (buffer_.empty()) return 0;
        // A failed write counts every piece gathered since the last drain, never just the last
        // one.
        const int64_t failed = file_.Write(buffer_.data(), buffer_.size()) ? 0 : pieces_;
        buffer_.clear();
        pieces_ = 0;
        return failed;
    }
    // Pushes the file to the disk and closes it; false when the push failed.
    bool Close() {
        // Only Flush's result is reported; the Close call's outcome is not checked.
        const bool pushed = file_.Flush();
        file_.Close();
        return pushed;
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    weq::File file_;
    std::string buffer_;
    int64_t pieces_ = 0;
};

// The records of an object file copied behind the header, each with CR LF; the
// first failed write ends the copy.
bool AppendData(HWND owner, PieceFile *out, const std::string &file) {
    weq::File in;
    if (!in.Open(file, weq::File::kRead)) {
        ErrorBox(owner, FormatText(512, "Can't open the append file(%s)", file.c_str()), "File Error in MTRX_AppendData");
        return false;
    }
    std::vector<char> line(2048);
    bool written = true;
    // Stops at the first read that is not a record, end of file included, or once an Add has
    // reported a failed write.
    while (written && weq::ReadAscRecord(in.Handle(), line.data(), 2048) == weq::RecordRead::Record) {
        written = out->Add(line.data()) == 0;
        // Add runs before the &&, so the line end joins the buffer even after the record's Add
        // reported a failure.
        written = out->Add("\r\n") == 0 && written;
    }
    // The final Drain writes the tail that stayed below kChunk; it runs only when nothing has
    // failed yet.
    if (written) written = out->Drain() == 0;
    if (!written) ErrorBox(owner, "Can't write file !", "File Error in MTRX_AppendData");
    return written;
}

// The MIF of a table: the first four header lines go in a write of their own (a
// failure there shows the task-modal box without owner and beep), then the rest
// of the header and the objects: `nones` lines "none", or the records of the
// object file when one is named. Any failed write ends the file.
bool WriteMif(HWND owner, const std::string &path, const std::string &header, int64_t nones,
              const std::string *object_file) {
    PieceFile out;
    if (!out.Create(path)) {
        ErrorBox(owner, FormatText(512, "Can't open mif file(%s) !", path.c_str()), "File Error");
        return false;
    }
    const std::string text = FormatText(512, "Can't write mif file(%s) !", path.c_str());
    size_t cut = 0;
    // Moves `cut` past each of the first four CR LF. For kHead-style headers that is just after
    // the CoordSys line. With fewer than four line ends, the whole header goes in the first write.
    for (int line = 0; line < 4 && cut < header.size(); ++line) {
        const size_t end = header.find("\r\n", cut);
        cut = end == std::string::npos ? header.size() : end + 2;
    }
    // Below 1 MiB the Add returns 0 and the Drain does the single write, so a sum above 0 means
    // that first write failed.
    if (out.Add(std::string_view(header).substr(0, cut)) + out.Drain() > 0) {
        ShowBox(nullptr, text, "File Error", {plat::MB_ICONHAND, false, true, true});
        out.Close();
        return false;
    }
    int64_t failed = out.Add(std::string_view(header).substr(cut));
    // The "none" lines stop being added once an Add that crossed kChunk reports a failure.
    for (int64_t k = 0; k < nones && failed == 0; ++k) failed += out.Add("none\r\n");
    failed += out.Drain();
    if (failed > 0) {
        ErrorBox(owner, text, "File Error in MTRX_SetResultFileMif");
        out.Close();
        return false;
    }
    // The objects go through the same PieceFile, after the header has been drained.
    if (object_file != nullptr && !AppendData(owner, &out, *object_file)) {
        out.Close();
        return false;
    }
    if (!out.Close()) {
        ErrorBox(owner, text, "File Error in MTRX_SetResultFileMif");
        return false;
    }
    return true;
}

// The MID of a table, one row at a time: a row whose write fails shows the box
// and makes the result 0, and the writing goes on with the next row.
class MidRows {
public:
    MidRows(HWND owner, const std::string &path) : owner_(owner), path_(path) {
        // Opening happens here, and a failure shows its box at once; callers must test IsOpen
        // before adding rows.
        open_ = out_.Create(path);
        if (!open_)
            ErrorBox(owner, FormatText(512, "Can't open mif file(%s) !", path.c_str()),
                     "File Error in MTRX_OutputResultFileMID");
    }
    bool IsOpen() const { return open_; }
    // Each row is one piece, so rows carried by one failed write each get their own box.
    void Add(const std::string &row) { Failed(out_.Add(row)); }
    bool Close() {
        Failed(out_.Drain());
        // A failed flush counts as one failed row.
        if (!out_.Close()) Failed(1);
        return ok_;
    }

private:
    void Failed(int64_t rows) {
        for (int64_t k = 0; k < rows; ++k)
            ErrorBox(owner_, FormatText(1024, "Can't write mid file(%s) !", path_.c_str()),
                     "File Error in MTRX_OutputResultFileMID");
        // One failed row makes the result false, whatever the later rows do.
        if (rows > 0) ok_ = false;
    }
    HWND owner_;
    std::string path_;
    PieceFile out_;
    bool open_ = false;
    bool ok_ = true;
};

// The column points of matrix table file f: [first, first + count).
void FileColumns(const Export &e, int32_t f, int64_t *first, int64_t *count) {
    // The columns are the from points when FROMISCOLUMN is set, otherwise the to points. For
    // example, 250 points with NUMCOLUMN 100 give f=0 [0,100), f=2 [200,250), and f=3 a count of
    // 0, leaving only the name column.
    const int64_t n = e.param.FROMISCOLUMN != 0 ? e.n_from : e.n_to;
    *first = int64_t{f} * e.param.NUMCOLUMN;
    int64_t c = n - *first;
    if (c > e.param.NUMCOLUMN) c = e.param.NUMCOLUMN;
    *count = c > 0 ? c : 0;
}

bool MatrixTable(const Export &e, Kind kind, int32_t f, const std::string &base) {
    const MtrxExportParam &p = e.param;
    const bool from_is_column = p.FROMISCOLUMN != 0;
    // FROMISCOLUMN swaps rows and columns, but the cell index below stays from * n_to + to.
    const std::vector<std::string> &rows = from_is_column ? e.to_names : e.from_names;
    const std::vector<std::string> &columns = from_is_column ? e.from_names : e.to_names;
    int64_t first = 0, count = 0;
    FileColumns(e, f, &first, &count);

    std::string unit;
    bool text_cells = false;
    if (kind == kTime) {
        unit = p.TIMEUNIT == 1 ? "（時：分）" : p.TIMEUNIT == 2 ? "（分）" : "";
        text_cells = p.TIMEUNIT == 1;
    } else if (kind == kDist) {
        unit = p.DISTUNIT == 1 ? "（Km）" : p.DISTUNIT == 2 ? "（m）" : "";
        text_cells = p.DISTUNIT == 1;
    } else {
        // For fares the label is the class name plus the yen suffix. An out-of-range class leaves
        // only the suffix.
        unit = std::string(p.FARECARTYPE >= 1 && p.FARECARTYPE <= 5 ? kFareClassNames[p.FARECARTYPE - 1] : "") + "（円）";
    }
    std::vector<std::string> defs;
    // The first column holds each row's point name.
    defs.push_back(std::string(from_is_column ? "  To＼From" : "  From＼To") + unit + "  Char(30)");
    for (int64_t c = first; c < first + count; ++c)
        defs.push_back("  " + ColumnName(columns[static_cast<size_t>(c)]) + (text_cells ? " Char(6)" : " Integer"));
    // The MIF carries one "none" object per MID row. The MID is created only after this succeeds.
    if (!WriteMif(e.owner, OutPath(e, base, ".MIF"), host::MifHeader(e.header, defs),
                  static_cast<int64_t>(rows.size()), nullptr))
        return false;

    MidRows out(e.owner, OutPath(e, base, ".MID"));
    if (!out.IsOpen()) return false;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string mid = rows[r];
        for (int64_t c = first; c < first + count; ++c) {
            const int64_t from = from_is_column ? c : static_cast<int64_t>(r);
            const int64_t to = from_is_column ? static_cast<int64_t>(r) : c;
            // Example: n_to 6, from 0, to 3 gives cell 3.
            const int64_t cell = from * e.n_to + to;
            mid += ',';
            if (kind == kTime) {
                mid += TimeText(e.Time(cell), p.TIMEUNIT);
            } else if (kind == kDist) {
                mid += DistText(e.Dist(cell), p.DISTUNIT, false);
            } else {
                const int32_t k = p.FARECARTYPE;
                // An out-of-range class writes 0 in every cell.
                mid += std::to_string(k >= 1 && k <= 5 ? e.Fare(cell).fare[k - 1] : 0);
            }
        }
        mid += "\r\n";
        out.Add(mid);
    }
    return out.Close();
}

bool TwoPointList(const Export &e, const std::string &base) {
    const MtrxExportParam &p = e.param;
    const int32_t bits = p.TWOPOINT;
    // A unit other than 1 and 2 leaves its column out of the header and the rows.
    const bool with_time = (bits & 1) != 0 && (p.TIMEUNIT == 1 || p.TIMEUNIT == 2);
    const bool with_dist = (bits & 2) != 0 && (p.DISTUNIT == 1 || p.DISTUNIT == 2);
    // Fares need no unit and always give all five class columns.
    const bool with_fares = (bits & 4) != 0;
    std::vector<std::string> defs = {"  From Char(30)", "  To Char(30)"};
    if (with_time) defs.push_back(p.TIMEUNIT == 1 ? "  時間（時：分） Char(6)" : "  時間（分） Integer");
    if (with_dist) defs.push_back(p.DISTUNIT == 1 ? "  距離（Km） Char(6)" : "  距離（m） Integer");
    if (with_fares)
        for (const char *name : kFareClassNames) defs.push_back(std::string("  ") + name + "  Integer");
    const std::string objects = Joined(e.param.COREDATA, kRouteFile);
    // With bit 8 the records of the route file follow the header instead of n_from * n_to "none"
    // lines.
    const bool routes = (bits & 8) != 0;
    if (!WriteMif(e.owner, OutPath(e, base, ".MIF"), host::MifHeader(e.header, defs),
                  routes ? 0 : int64_t{e.n_from} * e.n_to, routes ? &objects : nullptr))
        return false;

    MidRows out(e.owner, OutPath(e, base, ".MID"));
    if (!out.IsOpen()) return false;
    // Rows go by from point, then to point, the same order as the cells, which keeps them matched
    // to the route records.
    for (int32_t i = 0; i < e.n_from; ++i)
        for (int32_t j = 0; j < e.n_to; ++j) {
            const int64_t cell = int64_t{i} * e.n_to + j;
            std::string value;
            auto add = [&](const std::string &part) {
                if (!value.empty()) value += ',';
                value += part;
            };
            if (with_time) add(TimeText(e.Time(cell), p.TIMEUNIT));
            // true selects "-" for negative distances.
            if (with_dist) add(DistText(e.Dist(cell), p.DISTUNIT, true));
            if (with_fares) {
                const MtrxFareCell &f = e.Fare(cell);
                add(FormatText(96, "%ld,%ld,%ld,%ld,%ld", long{f.fare[0]}, long{f.fare[1]}, long{f.fare[2]},
                               long{f.fare[3]}, long{f.fare[4]}));
            }
            out.Add(e.from_names[static_cast<size_t>(i)] + "," + e.to_names[static_cast<size_t>(j)] + "," + value +
                    "\r\n");
        }
    return out.Close();
}

}  // namespace

int32_t MtrxExportCoreToMif(HWND hwnd, const char *ini_file) {
    Export e;
    e.owner = hwnd;
    if (GetExportParam(hwnd, ini_file, &e.param) == 0) return 0;
    const MtrxExportParam &p = e.param;
    // One SettingsIni is built and captured. Each call reads a FILENAME key with an empty default.
    auto name_of = [settings = SettingsIni(ini_file)](const std::string &key) {
        return settings.Text("FILENAME", key.c_str(), "", 1024);
    };

    const std::string inf = Joined(p.COREDATA, kResultInf);
    {
        weq::File file;
        if (!file.Open(inf, weq::File::kRead)) {
            ErrorBox(hwnd, FormatText(512, "Can't open matrix result file(%s) !", inf.c_str()), "File Error");
            return 0;
        }
        // The block is read as one record of sizeof e.calc bytes; a shorter file fails here.
        if (!file.ReadRecord(&e.calc, sizeof e.calc)) {
            ErrorBox(hwnd, FormatText(512, "Can't read matrix result file(%s) !", inf.c_str()), "File Error");
            return 0;
        }
    }
    // The block comes from a file: its texts end within their fields.
    e.calc.OBJPEN[sizeof e.calc.OBJPEN - 1] = '\0';
    e.calc.FROMFILE[sizeof e.calc.FROMFILE - 1] = '\0';
    e.calc.TOFILE[sizeof e.calc.TOFILE - 1] = '\0';
    e.calc.FOLDER[sizeof e.calc.FOLDER - 1] = '\0';
    e.n_from = e.calc.NUMFROMPOINT;
    e.n_to = e.calc.NUMTOPOINT;
    // Negative counts are refused before they reach the point reader and the cell products.
    if (e.n_from < 0 || e.n_to < 0) {
        ErrorBox(hwnd, FormatText(512, "Can't read the file(%s) !", inf.c_str()), "File Error in MTRX_ReadCalcResult");
        return 0;
    }
    // Fares exist only where the block records CALCTOLL 1; any other value is none.
    if ((p.TWOPOINT & 4) != 0 && p.TWOPOINT > 0 && e.calc.CALCTOLL != 1) {
        ErrorBox(hwnd, FormatText(512, "Not Exist fare calculation result (TWOPOINT:%d) !", p.TWOPOINT), "File Error");
        return 0;
    }
    // Point names are read before any cell file, so a count mismatch is reported even when the
    // cell files are also bad.
    if (!ReadPointNames(hwnd, e.n_from, &e.from_names, e.calc.FROMFILE) ||
        !ReadPointNames(hwnd, e.n_to, &e.to_names, e.calc.TOFILE))
        return 0;

    // The count is 64-bit so the product of two int32 counts cannot overflow. Time and distance
    // cells take 4 bytes and fare cells 32. For example, 1 × 2 points need 8 and 64 bytes.
    const int64_t cells = int64_t{e.n_from} * e.n_to;
    // The time file is read only when the two-point list or a time table uses it; the distance and
    // fare files follow the same rule.
    if (((p.TWOPOINT > 0 && (p.TWOPOINT & 1) != 0) || p.TIME != 0) &&
        !ReadCalcResult(hwnd, Joined(p.COREDATA, kTimeFile), cells * 4, &e.time))
        return 0;
    if (((p.TWOPOINT > 0 && (p.TWOPOINT & 2) != 0) || p.DIST != 0) &&
        !ReadCalcResult(hwnd, Joined(p.COREDATA, kDistFile), cells * 4, &e.dist))
        return 0;
    // Fares load only for a CALCTOLL 1 run. A fare table requested without them is refused file by
    // file in the loop below.
    const bool fares = e.calc.CALCTOLL == 1 && ((p.TWOPOINT > 0 && (p.TWOPOINT & 4) != 0) || p.FARE != 0);
    if (fares && !ReadCalcResult(hwnd, Joined(p.COREDATA, kFareFile), cells * 32, &e.fare)) return 0;

    char road_def[260] = {};
    KVR_ADMN_GetRoadDefFileName(road_def);
    // The header lines come from the road definition file once and are shared by every MIF
    // written.
    e.header = host::ReadMifHeaderLines(road_def);

    int32_t result = 1;
    // The two-point list goes first; its failure returns 0 before any table is written.
    if (p.TWOPOINT > 0 && !TwoPointList(e, name_of("TWOPOIMT"))) return 0;
    for (int32_t f = 0; f < p.NUMFILE; ++f) {
        // File f writes its time, distance and fare tables in that order, under keys such as
        // "TIME0001" built from f + 1.
        const std::string number = FormatText(16, "%04d", f + 1);
        if (p.TIME != 0) result = MatrixTable(e, kTime, f, name_of("TIME" + number)) ? 1 : 0;
        if (p.DIST != 0) result = MatrixTable(e, kDist, f, name_of("DIST" + number)) ? 1 : 0;
        if (p.FARE != 0) {
            // This box repeats for every file, so NUMFILE 2 shows it twice.
            if (!fares) {
                ErrorBox(hwnd, FormatText(512, "Not Exist fare calculation result (FARE:%d) !", p.FARE), "File Error");
                result = 0;
            } else {
                result = MatrixTable(e, kFare, f, name_of("FARE" + number)) ? 1 : 0;
            }
        }
    }
    return result;
}

}  // namespace kvr::analyses
