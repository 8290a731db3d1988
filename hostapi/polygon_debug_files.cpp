// Log lines and debug MIF/MID files of the polygon core, all in the local Plgn folder.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostapi/polygon_core.h"
#include "hostapi/super_polygon_internal.h"
#include "utility/file_io.h"
#include "utility/known_folders.h"
#include "utility/logs.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"
#include "utility/strings.h"

namespace kvr {
namespace {

// The MIF text that opens both debug MIF files: one integer ID column, then Data, after which the
// region or the points follow; each line ends in CRLF.
constexpr char kMifHeader[] =
    "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 1015\r\n"
    "Columns 1\r\n  ID Integer\r\nData\r\n";

// vsnprintf writes at most size - 1 characters and a NUL, so a longer result is cut rather than
// written past out.
void FormatInto(char *out, size_t size, const char *format, va_list args) {
    std::vsnprintf(out, size, format, args);
}

// Writes a text file piece by piece; the first failed or short write is logged
// and ends the writing.
class DebugFile {
public:
    // path_ is declared before file_, so it is built first and file_ opens a string that already
    // holds the path; swapping the two fields would open an empty path.
    explicit DebugFile(const char *path) : path_(path), file_(path_, weq::File::kCreate) {}
    bool Opened() const { return file_.IsOpen(); }
    bool Ok() const { return ok_; }

    void Write(const char *text) {
        // Once a write has failed, every later Write and Printf is skipped, so only the first
        // failure reaches the log.
        if (!ok_) return;
        if (!file_.Write(text, std::strlen(text))) {
            PlgnLog("Can't save the output file : %s", path_.c_str());
            ok_ = false;
        }
    }
    void Printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        // A formatted row longer than 255 bytes is cut to fit this buffer before it is written.
        char line[256];
        va_list args;
        va_start(args, format);
        FormatInto(line, sizeof line, format, args);
        va_end(args);
        Write(line);
    }
    void Close() {
        // A file that never opened is left alone; ok_ is not touched here, so the result callers
        // read still comes from the writes.
        if (!Opened()) return;
        file_.Flush();
        file_.Close();
    }

private:
    std::string path_;
    weq::File file_;
    bool ok_ = true;
};

// The path of a file in the Plgn folder (made when missing); empty when the
// folder or the joined path cannot be had.
std::string PlgnPath(const char *name) {
    char folder[plat::MAX_PATH] = {};
    char path[plat::MAX_PATH] = {};
    // The folder is the local application-data folder joined with the Plgn log folder name; on
    // failure the empty string tells callers to log and give up.
    if (!weq::GetKvrSpecialFolder(weq::kFolderLocalAppData, kPlgnLogFolder, folder)) return std::string();
    // CombinePathFile returns zero on success here; any other value yields the empty path.
    if (weq::CombinePathFile(path, folder, name) != 0) return std::string();
    return path;
}

// The MID beside a MIF: lines made by line(k) for k = 0 .. count - 1.
template <class Line>
int WriteMid(const std::string &mif, int32_t count, Line line) {
    char mid[plat::MAX_PATH] = {};
    // The MID path is derived from the MIF path, so both files land side by side.
    weq::MifToMid(mif.c_str(), mid);
    DebugFile file(mid);
    if (!file.Opened()) {
        PlgnLog("Can't open the output MID file : %s", mid);
        return 0;
    }
    // line receives the open file and the row index; the loop ends early at the first failed
    // write.
    for (int32_t k = 0; k < count && file.Ok(); ++k) line(file, k);
    file.Close();
    // 1 only when the MID opened and every row and the close left ok_ set; otherwise 0.
    return file.Ok() ? 1 : 0;
}

}  // namespace

// Messages longer than 2047 bytes are cut; the line goes to this module's local log in the Plgn
// folder.
void PlgnLog(const char *format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    FormatInto(line, sizeof line, format, args);
    va_end(args);
    weq::WeqWriteLogLine(weq::GetModuleInstance(), weq::kLogLocal, kPlgnLogFolder, line);
}

// Same formatting as PlgnLog, but the line goes to the memory log of the same folder.
void PlgnMemoryLog(const char *format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    FormatInto(line, sizeof line, format, args);
    va_end(args);
    weq::WeqWriteMemoryLogLine(weq::GetModuleInstance(), weq::kLogLocal, kPlgnLogFolder, line);
}

int PLGN_SUB_SavePolygonMif(const char *name, int32_t k, const double *points) {
    // A null or empty name falls back to debugplgn.mif.
    const char *file_name = name == nullptr || weq::IsEmptyString(name) ? "debugplgn.mif" : name;
    const std::string path = PlgnPath(file_name);
    if (path.empty()) {
        PlgnLog("Can't open the output MIF file : %s", file_name);
        return 0;
    }
    {
        DebugFile file(path.c_str());
        if (!file.Opened()) {
            PlgnLog("Can't open the output MIF file : %s", path.c_str());
            return 0;
        }
        file.Write(kMifHeader);
        // One region of k vertices; point i is read from points[2i] and points[2i + 1], the index
        // widened to 64 bits before doubling.
        file.Printf("Region  1\r\n  %d\r\n", k);
        for (int32_t i = 0; i < k && file.Ok(); ++i)
            file.Printf("%.6lf %.6lf\r\n", points[2 * static_cast<int64_t>(i)], points[2 * static_cast<int64_t>(i) + 1]);
        file.Write("Pen (1,2,16711680) \r\nBrush (1,0,16777215)\r\n");
        file.Close();
        if (!file.Ok()) return 0;
    }
    // A single region has a single MID row, its ID 0.
    return WriteMid(path, 1, [](DebugFile &mid, int32_t) { mid.Write("0\r\n"); });
}

int PLGN_SUB_SaveTempPath(int32_t c, const int32_t *path, const double *xy) {
    // Room for c + 2 points is reckoned in 64 bits; only the first c are filled, each copied from
    // xy at the index path[k].
    auto *points = static_cast<double *>(TakePolygonBlock((static_cast<uint64_t>(c) + 2) * 2 * sizeof(double)));
    if (points == nullptr) return 0;
    for (int32_t k = 0; k < c; ++k) {
        points[2 * static_cast<int64_t>(k)] = xy[2 * static_cast<int64_t>(path[k])];
        points[2 * static_cast<int64_t>(k) + 1] = xy[2 * static_cast<int64_t>(path[k]) + 1];
    }
    // The block is freed whatever the save returns.
    const int result = PLGN_SUB_SavePolygonMif("TempPath.mif", c, points);
    weq::FreeMem(points);
    return result;
}

int PLGN_SUB_SavePointMif(int32_t n, const double *xy) {
    const std::string path = PlgnPath("debugpoint.mif");
    if (path.empty()) {
        PlgnLog("Can't open the output MIF file : %s", "debugpoint.mif");
        return 0;
    }
    {
        DebugFile file(path.c_str());
        if (!file.Opened()) {
            PlgnLog("Can't open the output MIF file : %s", path.c_str());
            return 0;
        }
        file.Write(kMifHeader);
        // A blank line separates the header from the point rows.
        file.Write("\r\n");
        for (int32_t i = 0; i < n && file.Ok(); ++i)
            file.Printf("Point %.6lf %.6lf\r\nSymbol (34,8388608,6,\"Map Symbols\",0,0)\r\n", xy[2 * static_cast<int64_t>(i)],
                        xy[2 * static_cast<int64_t>(i) + 1]);
        file.Close();
        if (!file.Ok()) return 0;
    }
    // One MID row per point, numbered from zero: n = 3 writes 0, 1 and 2.
    return WriteMid(path, n, [](DebugFile &mid, int32_t k) { mid.Printf("%d\r\n", k); });
}

}  // namespace kvr
