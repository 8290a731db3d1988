// The shape creators and the index finish.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/msr_code.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/ui_dialogs.h"
#include "roadnet/shape_files.h"
#include "roadnet/shape_source_rows.h"
#include "utility/file_io.h"
#include "utility/index_search.h"
#include "utility/logs.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr {
namespace {

// Row buffer size for every SourceRowReader here: MIF, MID and text rows.
constexpr int32_t kShapeRecordBytes = 1024;
// Style for Report's message boxes; SHAPE_ErrorMessage adds 0x2000 to any style it is given.
constexpr uint32_t kShapeBoxStyle = 0x2010;
constexpr char kInfoSection[] = "INFORMATION";
// Written to the info file by the text creator when the file has no Charset or CoordSys of its
// own.
constexpr char kDefaultCharset[] = "Charset \"WindowsJapanese\"";
constexpr char kDefaultCoordSys[] = "CoordSys Earth Projection 1, 1015";

int32_t ToolkitMessageBox(HWND owner, const char *text, const char *caption, uint32_t style) {
    return plat::MessageBox(owner, text, caption, style);
}
const ShapeUiCalls kToolkitUi = {weq::IsProgressOpen, weq::ProgressMessage, weq::ProcessBar, ToolkitMessageBox};
// g_ui never holds null: it starts at kToolkitUi, and SetShapeUiCalls puts kToolkitUi back for a
// null argument.
const ShapeUiCalls *g_ui = &kToolkitUi;

// Dialog output happens only when the caller asked for UI and the dialog is open.
bool ShowsProgress(const ShapeCreateParams *cs) { return cs->uiFlag != 0 && g_ui->is_open() != 0; }

// The text and the bar of an open dialog; false once Cancel was pressed.
bool Progress(const ShapeCreateParams *cs, const char *text, double position) {
    // Without a shown dialog there is nothing to cancel, so the work goes on.
    if (!ShowsProgress(cs)) return true;
    bool go = true;
    // The bar is moved even when the message call reports Cancel. A 0 from either call means stop.
    if (text != nullptr && g_ui->message(text) == 0) go = false;
    if (g_ui->bar(static_cast<float>(position)) == 0) go = false;
    return go;
}

int32_t Report(const ShapeCreateParams *cs, const char *place, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The text is formatted into 1024 bytes, and vsnprintf cuts longer texts. The result is always 0
// from SHAPE_ErrorMessage, so error paths can return it as their failure.
int32_t Report(const ShapeCreateParams *cs, const char *place, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return SHAPE_ErrorMessage(cs, text, place, kShapeBoxStyle);
}

// Any code length other than 18 is treated as 14.
int32_t CodeLengthOf(const ShapeCreateParams *cs) { return cs->codeLength == 18 ? 18 : 14; }

std::string OutputPath(const ShapeCreateParams *cs, const char *name) {
    // The folder is read up to kShapePathSize bytes, even without a terminator.
    return weq::JoinPath(std::string(cs->outputFolder, strnlen(cs->outputFolder, kShapePathSize)), name);
}

std::string SourcePath(const ShapeCreateParams *cs) {
    // The file list is an array of entries of kShapePathSize bytes each, and currentFile picks one
    // of them.
    const char *entry = cs->fileList + static_cast<size_t>(cs->currentFile) * kShapePathSize;
    return std::string(entry, strnlen(entry, kShapePathSize));
}

// currentFile must lie in [0, max(fileCount, 1)), so a fileCount of 0 still allows file 0.
bool ValidParams(const ShapeCreateParams *cs) {
    return cs != nullptr && cs->fileList != nullptr && cs->outputFolder != nullptr && cs->currentFile >= 0 &&
           cs->currentFile < std::max(cs->fileCount, 1);
}

// An output file kept open for writing at its end, its size tracked.
class OutputFile {
public:
    ~OutputFile() { Close(); }
    // With create set, an existing file is cut to nothing. Otherwise it is opened or made, and
    // writing goes on at its end.
    bool Open(const std::string &path, bool create) {
        handle_ = plat::CreateFile(path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                   create ? plat::CREATE_ALWAYS : plat::OPEN_ALWAYS, 0);
        if (handle_ == plat::INVALID_HANDLE_VALUE) {
            handle_ = nullptr;
            return false;
        }
        // The end position becomes the tracked size, which gives each index entry its byte offset
        // into the data file.
        return plat::SetFilePointerEx(handle_, 0, &size_, plat::FILE_END) != 0;
    }
    bool Write(const void *data, size_t bytes) {
        if (!weq::WriteAll(handle_, data, bytes)) return false;
        // The size grows only once the whole block has been written.
        size_ += static_cast<int64_t>(bytes);
        return true;
    }
    int64_t size() const { return size_; }
    // Close can run again, for instance from the destructor, because the handle is cleared after
    // the first close.
    void Close() {
        if (handle_ != nullptr) plat::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
    int64_t size_ = 0;
};

// Blank-separated items of a MIF line, leading blanks skipped.
std::vector<std::string> BlankItems(const char *line) {
    std::vector<std::string> items;
    const char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (*p == '\0') break;
        const char *start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',') ++p;
        items.emplace_back(start, p);
    }
    return items;
}

bool HasDataKeyword(const char *line) {
    // Any of three spellings anywhere in the line ends the header.
    return std::strstr(line, "DATA") || std::strstr(line, "Data") || std::strstr(line, "data");
}

enum class MifHeader { kRead, kNoData, kNotWritten };

// Charset and CoordSys lines of a MIF header into shapedat.inf; kNoData when the
// data keyword never comes, kNotWritten when a line could not be written.
MifHeader ReadMifHeader(SourceRowReader &mif, const std::string &info) {
    bool written = true;
    while (mif.Next() == SourceRowReader::Status::kRow) {
        const char *line = mif.row();
        if (std::strstr(line, "Charset") || std::strstr(line, "charset"))
            written = plat::WritePrivateProfileString(kInfoSection, "Charset", line, info.c_str()) && written;
        if (std::strstr(line, "CoordSys") || std::strstr(line, "Coordsys") || std::strstr(line, "coordsys"))
            written = plat::WritePrivateProfileString(kInfoSection, "CoordSys", line, info.c_str()) && written;
        if (HasDataKeyword(line)) return written ? MifHeader::kRead : MifHeader::kNotWritten;
    }
    return MifHeader::kNoData;
}

// Counts rows with a reader of its own. *opened tells a file that cannot be opened from an empty
// one, since both give 0. A read error ends the count like the end of the file.
int64_t CountRows(const std::string &path, bool *opened) {
    SourceRowReader rows(kShapeRecordBytes);
    *opened = rows.Open(path.c_str());
    int64_t n = 0;
    if (!*opened) return 0;
    for (;;) {
        SourceRowReader::Status s = rows.Next();
        if (s == SourceRowReader::Status::kEnd || s == SourceRowReader::Status::kReadError) break;
        ++n;
    }
    return n;
}

// A whole number from a code column: a double for 14 digits, int64 bits for 18.
double CodeFromText(const std::string &text, int32_t code_length) {
    if (code_length == 18) {
        int64_t v = std::strtoll(text.c_str(), nullptr, 10);
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    return std::strtod(text.c_str(), nullptr);
}

void FormatShapeCode(char *out, size_t size, double code, int32_t code_length) {
    if (code_length == 18) {
        int64_t v;
        std::memcpy(&v, &code, sizeof v);
        std::snprintf(out, size, "%018" PRId64, v);
    } else {
        // 14-digit codes print zero-padded with no decimals, for example 123 as 00000000000123.
        std::snprintf(out, size, "%014.0lf", code);
    }
}

// MSR form: field 1 the section number, field 3 the prefecture. False when the
// 18-digit code does not fit.
bool MsrCode(const char *record, int32_t code_length, double *code) {
    std::vector<std::string> fields;
    SplitColumns(record, &fields);
    // A missing field counts as 0.
    double number = fields.empty() ? 0.0 : std::strtod(fields[0].c_str(), nullptr);
    int64_t prefecture = fields.size() >= 3 ? std::strtol(fields[2].c_str(), nullptr, 10) : 0;
    return ComposeMsrCode(prefecture, number, code_length == 18 ? 18 : 14, code);
}

double KvrCode(const char *record, int32_t code_length) {
    std::vector<std::string> fields;
    SplitColumns(record, &fields);
    // In the KVR form the code stands as it is in the first column.
    return fields.empty() ? 0.0 : CodeFromText(fields[0], code_length);
}

// The shape data stays addressable by the index's int32 byte offsets.
bool FitsOffsets(int64_t size, int64_t more_points) { return size + more_points * 8 <= INT32_MAX; }

enum class MifForm { kMsr, kKvr };

// Reads one MIF and MID pair: first the header into the info file, then, for each MID row, the
// next Pline or Line object of the MIF. Each object's points are appended to the data file, and
// one index entry (code, byte offset, point count) goes to the index file. MIF objects are matched
// to MID rows purely by order. Returns 1 when every row got its entry, otherwise 0 after a report
// or a Cancel.
int32_t CreateFromMif(ShapeCreateParams *cs, MifForm form) {
    const char *file_place =
        form == MifForm::kMsr ? "File Error in SHAPE_CreateShapeFileFromMif" : "File Error in SHAPE_CreateShapeFileFromKvrMif";
    const char *data_place = form == MifForm::kMsr ? "File or Logic Error in SHAPE_CreateShapeFileFromMif"
                                                   : "File or Logic Error in SHAPE_CreateShapeFileFromKvrMif";
    if (!ValidParams(cs)) return 0;
    const int32_t cl = CodeLengthOf(cs);
    char text[512];
    // Numbered from 1, for example 1/3 for the first of three files.
    std::snprintf(text, sizeof text, "Initializing...\r\n%d/%d", cs->currentFile + 1, cs->fileCount);
    if (!Progress(cs, text, cs->progressBase)) return 0;

    const std::string mif_path = SourcePath(cs);
    const std::string info = OutputPath(cs, kShapeInfoFile);
    SourceRowReader mif(kShapeRecordBytes);
    if (!mif.Open(mif_path.c_str())) return Report(cs, file_place, "Can't open the MIF file (%s) !", mif_path.c_str());
    // A successful header read leaves the MIF reader on the row after the data keyword, where the
    // objects begin.
    switch (ReadMifHeader(mif, info)) {
        case MifHeader::kRead: break;
        case MifHeader::kNoData: return Report(cs, file_place, "Can't read the MIF file header (%s) !", mif_path.c_str());
        case MifHeader::kNotWritten: return Report(cs, file_place, "Can't write the shape information file (%s)", info.c_str());
    }

    char mid_path[kShapePathSize] = {};
    weq::MifToMid(mif_path.c_str(), mid_path);
    bool mid_opened = false;
    const int64_t mid_count = CountRows(mid_path, &mid_opened);
    SourceRowReader mid(kShapeRecordBytes);
    // A MID file without rows is an error too. The rows are counted first so the loop knows how
    // many entries to make.
    if (mid_count < 1 || !mid_opened || !mid.Open(mid_path))
        return Report(cs, file_place, "Can't open the MID file (%s) !", mid_path);

    // Only the first file of a list starts new data and index files. Later files append, so
    // offsets go on from the existing data size.
    const bool create = cs->currentFile == 0;
    OutputFile data, index;
    const std::string data_path = OutputPath(cs, kShapeDataFile), index_path = OutputPath(cs, kShapeIndexFile);
    if (!data.Open(data_path, create))
        return Report(cs, file_place, "Can't open the shape file for output (%s)!", data_path.c_str());
    if (!index.Open(index_path, create))
        return Report(cs, file_place, "Can't open the shape index DBL file for output (%s) !", index_path.c_str());

    std::vector<ShapePoint> points;
    for (int64_t rec = 0; rec < mid_count; ++rec) {
        const int32_t r = static_cast<int32_t>(rec);
        SourceRowReader::Status s = mid.Next();
        if (s != SourceRowReader::Status::kRow)
            return Report(cs, file_place, "Can't read the Mid File (%s) at rec=%d", mid_path, r);
        double code = 0.0;
        if (form == MifForm::kKvr)
            code = KvrCode(mid.row(), cl);
        else if (!MsrCode(mid.row(), cl, &code))
            return Report(cs, data_place, "The code of the MID record does not fit in 18 digits (%s) at rec=%d !",
                          mid_path, r);
        // The offset is where this record's points will start, which is the present data size.
        ShapeIndex entry{code, static_cast<int32_t>(data.size()), 0};
        points.clear();
        bool stop = false;
        // The object: the next Pline or Line; other objects are passed over.
        bool found = false;
        // Rows before the object are read and passed over.
        while (!found) {
            s = mif.Next();
            if (s != SourceRowReader::Status::kRow) break;
            const char *line = mif.row();
            while (*line == ' ' || *line == '\t') ++line;
            // The match is on the prefix, after leading blanks.
            if (std::strncmp(line, "Pline", 5) == 0 || std::strncmp(line, "Line", 4) == 0) found = true;
        }
        if (!found) {
            Report(cs, file_place, "Can't read the MIF file (%s) at rec=%d", mif_path.c_str(), r);
            stop = true;
        } else {
            const char *line = mif.row();
            while (*line == ' ' || *line == '\t') ++line;
            // A Line object carries both end points on its own row, as items 1 to 4: x1 y1 x2 y2.
            if (std::strncmp(line, "Line", 4) == 0) {
                std::vector<std::string> items = BlankItems(line);
                for (int k = 0; k < 2 && !stop; ++k) {
                    ShapePoint p{};
                    // A row too short for this point leaves it at 0,0, which the check below
                    // rejects.
                    if (items.size() > static_cast<size_t>(2 + 2 * k)) {
                        p.x = DegreesTextToMillionths(items[1 + 2 * k].c_str());
                        p.y = DegreesTextToMillionths(items[2 + 2 * k].c_str());
                    }
                    // For a Line, either coordinate at 0 is invalid; Pline points below are
                    // rejected only when both are 0.
                    if (p.x == 0 || p.y == 0) {
                        Report(cs, data_place, "The MIF record value is Invalid, at rec=%d in Line shape !", r);
                        stop = true;
                    } else {
                        points.push_back(p);
                    }
                }
                // The limit is checked only when both points were read.
                if (!stop && !FitsOffsets(data.size(), 2)) {
                    Report(cs, file_place, "The shape file (%s) passes 2 GiB at rec=%d !", data_path.c_str(), r);
                    points.clear();
                    stop = true;
                }
                // Points read before a stop are still written, and the entry counts them.
                if (!points.empty() && !data.Write(points.data(), points.size() * sizeof(ShapePoint))) {
                    Report(cs, file_place, "Can't write the Shape File at rec=%d in Line ITEM section", r);
                    points.clear();
                    stop = true;
                }
            } else {
                // The point count is read from offset 6 on, after "Pline ". A line shorter than
                // that is read from its end and gives 0.
                const int64_t n = std::atoll(line + std::min<size_t>(6, std::strlen(line)));
                // Each point is one MIF row holding x and then y.
                for (int64_t k = 0; k < n && !stop; ++k) {
                    s = mif.Next();
                    if (s != SourceRowReader::Status::kRow) {
                        Report(cs, file_place, "Can't read the MIF file (%s) at rec=%d in ITEM section",
                               mif_path.c_str(), r);
                        stop = true;
                        break;
                    }
                    std::vector<std::string> items = BlankItems(mif.row());
                    ShapePoint p{};
                    if (!items.empty()) p.x = DegreesTextToMillionths(items[0].c_str());
                    if (items.size() > 1) p.y = DegreesTextToMillionths(items[1].c_str());
                    // Only a point with both coordinates at 0 is rejected, and a blank row reads
                    // as such a point.
                    if (p.x == 0 && p.y == 0) {
                        Report(cs, data_place, "The Record of MIF file is invalid, at rec=%d in ITEM section", r);
                        stop = true;
                        break;
                    }
                    points.push_back(p);
                }
                // All points of the object are checked against the offset limit together.
                if (!points.empty() && !FitsOffsets(data.size(), static_cast<int64_t>(points.size()))) {
                    Report(cs, file_place, "The shape file (%s) passes 2 GiB at rec=%d !", data_path.c_str(), r);
                    points.clear();
                    stop = true;
                }
                if (!points.empty() && !data.Write(points.data(), points.size() * sizeof(ShapePoint))) {
                    Report(cs, file_place, "Can't write the Shape File at rec=%d in Poly ITEM section", r);
                    points.clear();
                    stop = true;
                }
            }
        }
        // The index record tells the points really written, also after a stop.
        entry.count = static_cast<int32_t>(points.size());
        // The entry goes out before a stop is acted on, so a failed record still has its index
        // entry. A failed index write ends the run at once with 0.
        if (!index.Write(&entry, sizeof entry)) {
            Report(cs, file_place, "Can't write the shape index DBL file (%s) at rec=%d", index_path.c_str(), r);
            return 0;
        }
        if (stop) return 0;
        // Progress is shown every 10000 records, starting with record 0.
        if (rec % 10000 == 0 && ShowsProgress(cs)) {
            char code[32];
            FormatShapeCode(code, sizeof code, entry.code, cl);
            std::snprintf(text, sizeof text, "Reading Shape=%d / %d\r\n[%s %ld %ld]", r, static_cast<int32_t>(mid_count),
                          code, static_cast<long>(entry.offset), static_cast<long>(entry.count));
            // The position moves evenly from base to base + span over the MID rows. Record 10000
            // of 20000, with base 0 and span 0.5, gives 0.25.
            double at = mid_count > 0 ? cs->progressBase + static_cast<double>(rec) * cs->progressSpan / mid_count
                                      : cs->progressBase + cs->progressSpan;
            // A Cancel here stops with 0 and leaves the entries written so far in the files.
            if (!Progress(cs, text, at)) return 0;
        }
    }
    return 1;
}

}  // namespace

// Returns the calls in use before the change, which can be passed back later to restore them. A
// null argument puts back the toolkit calls.
const ShapeUiCalls *SetShapeUiCalls(const ShapeUiCalls *calls) {
    const ShapeUiCalls *before = g_ui;
    g_ui = calls != nullptr ? calls : &kToolkitUi;
    return before;
}

// Always logs a dated line to the KvrLib local log, and shows a message box only when the params
// ask for UI. Returns 0 on every call.
int32_t SHAPE_ErrorMessage(const ShapeCreateParams *cs, const char *text, const char *place, uint32_t style) {
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char line[1200];
    std::snprintf(line, sizeof line, "%04d%02d%02d %02d:%02d:%02d [%s] %s", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, place ? place : "", text ? text : "");
    weq::SaveLocalLog("KvrLib", line, 0);
    // The message box gets no owner window.
    if (cs != nullptr && cs->uiFlag != 0) g_ui->message_box(nullptr, text, place, style | 0x2000);
    return 0;
}

int32_t SHAPE_CreateShapeFileFromMif(ShapeCreateParams *cs) { return CreateFromMif(cs, MifForm::kMsr); }

int32_t SHAPE_CreateShapeFileFromKvrMif(ShapeCreateParams *cs) { return CreateFromMif(cs, MifForm::kKvr); }

// Reads the KVR text form: a head row with the code and a point count, then that many rows of x
// and y. Each head row gives one index entry, and the result is 1 when the end of the file is
// reached without a stop.
int32_t SHAPE_CreateShapeFileFromKvrText(ShapeCreateParams *cs) {
    constexpr char kPlace[] = "File Error in SHAPE_CreateShapeFileFromKvrText";
    if (!ValidParams(cs)) return 0;
    const int32_t cl = CodeLengthOf(cs);
    char text[512];
    std::snprintf(text, sizeof text, "Creating Shape Data...\r\n%d/%d", cs->currentFile + 1, cs->fileCount);
    if (!Progress(cs, text, cs->progressBase)) return 0;

    const std::string info = OutputPath(cs, kShapeInfoFile);
    // Keeps the Charset and CoordSys already in the info file, or writes the defaults when they
    // are absent, so the file ends up holding both keys.
    for (auto [key, fallback] : {std::pair{"Charset", kDefaultCharset}, std::pair{"CoordSys", kDefaultCoordSys}}) {
        char value[512] = {};
        plat::GetPrivateProfileString(kInfoSection, key, fallback, value, sizeof value, info.c_str());
        if (!plat::WritePrivateProfileString(kInfoSection, key, value, info.c_str()))
            return Report(cs, kPlace, "Can't write the shape information file (%s)", info.c_str());
    }

    const std::string source = SourcePath(cs);
    SourceRowReader rows(kShapeRecordBytes);
    if (!rows.Open(source.c_str())) return Report(cs, kPlace, "Can't open the MIF file (%s) !", source.c_str());
    const bool create = cs->currentFile == 0;
    OutputFile data, index;
    const std::string data_path = OutputPath(cs, kShapeDataFile), index_path = OutputPath(cs, kShapeIndexFile);
    if (!data.Open(data_path, create))
        return Report(cs, kPlace, "Can't open the shape file for output (%s)!", data_path.c_str());
    if (!index.Open(index_path, create))
        return Report(cs, kPlace, "Can't open the shape index DBL file for output (%s) !", index_path.c_str());

    std::vector<std::string> fields;
    std::vector<ShapePoint> points;
    for (int32_t rec = 0;; ++rec) {
        SourceRowReader::Status s = rows.Next();
        if (s == SourceRowReader::Status::kEnd) break;
        // Any status other than a row or the end stops the run with a report naming the row and
        // the status.
        if (s != SourceRowReader::Status::kRow)
            return Report(cs, kPlace, "Can't read the head record (%s) at row %lld: %s", source.c_str(),
                          static_cast<long long>(rows.rowNumber()), SourceRowReader::Describe(s));
        if (rows.row()[0] == '\0') {  // a blank row (the end of a file written with a final CR LF)
            // This undoes the loop's ++rec, so record numbers count head rows only.
            --rec;
            continue;
        }
        SplitColumns(rows.row(), &fields);
        ShapeIndex entry{CodeFromText(fields[0], cl), static_cast<int32_t>(data.size()), 0};
        // A head row without a count gives an entry with 0 points.
        const int64_t count = fields.size() > 1 ? std::atoll(fields[1].c_str()) : 0;
        points.clear();
        bool stop = false;
        for (int64_t item = 0; item < count; ++item) {
            s = rows.Next();
            if (s != SourceRowReader::Status::kRow) {
                Report(cs, kPlace, "Can't read the Item Data (%s) at rec=%d item=%d", source.c_str(), rec,
                       static_cast<int32_t>(item));
                stop = true;
                break;
            }
            SplitColumns(rows.row(), &fields);
            // A missing y gives 0, and unlike the MIF form, zero points are not rejected here.
            ShapePoint p{DegreesTextToMillionths(fields[0].c_str()),
                         fields.size() > 1 ? DegreesTextToMillionths(fields[1].c_str()) : 0};
            points.push_back(p);
        }
        if (!points.empty() && !FitsOffsets(data.size(), static_cast<int64_t>(points.size()))) {
            Report(cs, kPlace, "The shape file (%s) passes 2 GiB at rec=%d !", data_path.c_str(), rec);
            points.clear();
            stop = true;
        }
        if (!points.empty() && !data.Write(points.data(), points.size() * sizeof(ShapePoint))) {
            Report(cs, kPlace, "Can't write the Shape File at rec=%d in Line ITEM section item=%d", rec,
                   static_cast<int32_t>(points.size()));
            points.clear();
            stop = true;
        }
        entry.count = static_cast<int32_t>(points.size());
        // A failed index write returns at once; a stop returns only after the entry is written.
        if (!index.Write(&entry, sizeof entry))
            return Report(cs, kPlace, "Can't write the shape index DBL file (%s) at rec=%d", index_path.c_str(), rec);
        if (stop) return 0;
    }
    return 1;
}

// Reads the whole index, sorts it by code and checks that the codes strictly increase. It then
// rewrites the index in that order and records the entry count, the total points and the largest
// shape in the info file. Progress goes in quarter steps of the span, and any Cancel gives 0.
// Returns 1 only when every step succeeds.
int32_t SHAPE_FinishShapeIndex(ShapeCreateParams *cs) {
    constexpr char kFilePlace[] = "File Error in SHAPE_FinishShapeIndex";
    if (cs == nullptr || cs->outputFolder == nullptr) return 0;
    const int32_t cl = CodeLengthOf(cs);
    const double base = cs->progressBase, span = cs->progressSpan;
    if (!Progress(cs, "Finishing Shape Index...", base)) return 0;

    const std::string index_path = OutputPath(cs, kShapeIndexFile);
    HANDLE in = plat::CreateFile(index_path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    if (in == plat::INVALID_HANDLE_VALUE)
        return SHAPE_ErrorMessage(cs, ("Can't open the shape index DBL file for input (" + index_path + ") !").c_str(),
                                  kFilePlace, 0x10);
    int64_t size = 0;
    plat::GetFileSizeEx(in, &size);
    // Integer division leaves any trailing partial record out of the count.
    const int64_t count = size / static_cast<int64_t>(sizeof(ShapeIndex));
    // The sort takes an int32 count, so more records than INT32_MAX are refused before any
    // allocation.
    if (count > INT32_MAX) {
        plat::CloseHandle(in);
        return Report(cs, "Memory Error in SHAPE_FinishShapeIndex", "Can't allocate the memory for the Index size=%ld",
                      static_cast<long>(size));
    }
    std::vector<ShapeIndex> records(static_cast<size_t>(count));
    const DWORD want = static_cast<DWORD>(count * sizeof(ShapeIndex));
    const DWORD got = static_cast<DWORD>(weq::ReadUpTo(in, records.data(), want));
    // A short read is a failure: every record must arrive.
    bool read_ok = got == want;
    plat::CloseHandle(in);
    if (!read_ok)
        return Report(cs, kFilePlace, "Can't read the index DBL file dwIO=%ld (%s)", static_cast<long>(got),
                      index_path.c_str());

    if (!Progress(cs, nullptr, base + span * 0.25)) return 0;
    // The ShapeIndex records are handed to the common index sort as WeqCommonIndex records, in
    // place.
    weq::SortCommonIndex(static_cast<int32_t>(count), reinterpret_cast<WeqCommonIndex *>(records.data()));
    if (!Progress(cs, nullptr, base + span * 0.5)) return 0;

    int64_t total = count > 0 ? records[0].count : 0;
    int32_t max_count = count > 0 ? records[0].count : 0;
    double max_code = count > 0 ? records[0].code : 0.0;
    // After the sort, equal neighbours are duplicates, and a smaller follower means the codes are
    // out of order. Either case ends with a report before the file is rewritten.
    for (int64_t i = 1; i < count; ++i) {
        const ShapeIndex &prev = records[i - 1], &cur = records[i];
        if (!(cur.code > prev.code)) {
            char code[32];
            FormatShapeCode(code, sizeof code, cur.code, cl);
            // A duplicate code gets a report of its own that names the code.
            if (cur.code == prev.code)
                return Report(cs, "道路区間データの重複エラー", "道路区間 %s が重複しています。重複を取り除いてください。", code);
            // The order error shows both codes in their 14-digit and 18-digit forms, because a
            // code's double may hold either kind.
            char p14[32], p18[32], c18[32];
            FormatShapeCode(p14, sizeof p14, prev.code, 14);
            FormatShapeCode(p18, sizeof p18, prev.code, 18);
            FormatShapeCode(code, sizeof code, cur.code, 14);
            FormatShapeCode(c18, sizeof c18, cur.code, 18);
            return Report(cs, "Logic Error in SHAPE_FinishShapeIndex", "Sort Error : [%d] %s / %s >= [%d] %s / %s",
                          static_cast<int32_t>(i - 1), p14, p18, static_cast<int32_t>(i), code, c18);
        }
        // The first record seeds the totals before the loop. Among shapes tied for the most
        // points, the first, with the lowest code, is kept.
        total += cur.count;
        if (cur.count > max_count) {
            max_count = cur.count;
            max_code = cur.code;
        }
    }

    if (!Progress(cs, nullptr, base + span * 0.75)) return 0;
    // The sorted records replace the whole content of the index file.
    HANDLE out = plat::CreateFile(index_path.c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    if (out == plat::INVALID_HANDLE_VALUE)
        return Report(cs, kFilePlace, "Can't open the index DBL file for output (%s)", index_path.c_str());
    bool write_ok = weq::WriteAll(out, records.data(), want);
    plat::CloseHandle(out);
    if (!write_ok) return Report(cs, kFilePlace, "Can't write the index DBL file (%s)", index_path.c_str());
    if (!Progress(cs, nullptr, base + span)) return 0;

    const std::string info = OutputPath(cs, kShapeInfoFile);
    char value[64];
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(count));
    // All four keys are attempted even when an earlier write fails. MaxShapeLink holds the code of
    // the shape with the most points, and MaxNumShape holds its point count.
    bool written = plat::WritePrivateProfileString(kInfoSection, "NumRec", value, info.c_str());
    std::snprintf(value, sizeof value, "%lld", static_cast<long long>(total));
    written = plat::WritePrivateProfileString(kInfoSection, "NumShape", value, info.c_str()) && written;
    FormatShapeCode(value, sizeof value, max_code, cl);
    written = plat::WritePrivateProfileString(kInfoSection, "MaxShapeLink", value, info.c_str()) && written;
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(max_count));
    written = plat::WritePrivateProfileString(kInfoSection, "MaxNumShape", value, info.c_str()) && written;
    // Counts that did not reach the file would pass the index off as unfinished or wrong.
    if (!written) return Report(cs, kFilePlace, "Can't write the shape information file (%s)", info.c_str());
    return 1;
}

}  // namespace kvr
