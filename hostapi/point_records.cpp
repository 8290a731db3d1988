// The point-record file of the via-point order dialog: one via point a line,
// written TAB-separated, read as the toolkit reads text records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapi/host_dialogs.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "utility/asc_records.h"
#include "utility/fields.h"
#include "utility/text_walk.h"

namespace kvr::host {
namespace {

// Field `item` of a line: a line holding a TAB splits at TABs only, so names
// with ',' or ';' survive; any other line splits as the toolkit's fields do.
std::string Field(const char *line, int item) {
    if (std::strchr(line, '\t') != nullptr) {
        const char *start = line;
        for (int i = 0; i < item; ++i) {
            start = std::strchr(start, '\t');
            if (start == nullptr) return std::string();
            ++start;
        }
        return std::string(start, std::strcspn(start, "\t\r\n"));
    }
    char out[weq::kBuilderFieldOutputSize] = {};
    if (weq::GetSeparateData(item, static_cast<int32_t>(std::strlen(line)), line, out) < 0) return std::string();
    return std::string(out, std::strcspn(out, "\r\n"));  // a field never holds a line end
}

int32_t ToInt(const std::string &text) {
    const double v = std::strtod(text.c_str(), nullptr);
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

void ParseRecord(const char *line, QobPointRecord *r) {
    *r = QobPointRecord{};
    r->nOrder = ToInt(Field(line, 0));
    weq::CopyCut(r->szPrefCode, sizeof r->szPrefCode, Field(line, 1).c_str());
    r->nPointId = ToInt(Field(line, 2));
    weq::CopyCut(r->szName1, sizeof r->szName1, Field(line, 3).c_str());
    weq::CopyCut(r->szName2, sizeof r->szName2, Field(line, 4).c_str());
    weq::CopyCut(r->szArriveTime, sizeof r->szArriveTime, Field(line, 5).c_str());
    weq::CopyCut(r->szDepartTime, sizeof r->szDepartTime, Field(line, 6).c_str());
    weq::CopyCut(r->szSectionDist, sizeof r->szSectionDist, Field(line, 7).c_str());
    r->dWaitTime = std::strtod(Field(line, 8).c_str(), nullptr);
    r->dSumTarget = std::strtod(Field(line, 9).c_str(), nullptr);
    r->sPref = static_cast<int16_t>(ToInt(Field(line, 10)));
    r->nRoadId = ToInt(Field(line, 11));
    r->nNoHighway = ToInt(Field(line, 12));
}

// One line: the content cut to fit the line buffer, the CR LF always kept.
std::string FormatRecord(const QobPointRecord &r) {
    char line[kPointLineSize * 2];
    std::snprintf(line, sizeof line, "%d\t%.10s\t%d\t%.50s\t%.50s\t%.10s\t%.10s\t%.10s\t%lf\t%lf\t%d\t%d\t%d",
                  r.nOrder, r.szPrefCode, r.nPointId, r.szName1, r.szName2, r.szArriveTime, r.szDepartTime,
                  r.szSectionDist, r.dWaitTime, r.dSumTarget, r.sPref, r.nRoadId, r.nNoHighway);
    std::string text(line, weq::FitLen(line, kPointLineSize - 3));
    return text + "\r\n";
}

}  // namespace

int32_t QOB_SUB_ReadPointRecords(const char *path, QobPointRecord *records, int32_t count) {
    HANDLE file = plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                   plat::FILE_ATTRIBUTE_NORMAL);
    if (file == plat::INVALID_HANDLE_VALUE) return 0;
    char line[kPointLineSize];
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        const weq::RecordRead read = weq::ReadAscRecord(file, line, sizeof line);
        if (read == weq::RecordRead::EndOfFile) break;
        if (read != weq::RecordRead::Record) ok = false;  // a line too long for the buffer is a damaged file
        else ParseRecord(line, &records[i]);
    }
    if (ok && weq::ReadAscRecord(file, line, sizeof line) != weq::RecordRead::EndOfFile) ok = false;
    plat::CloseHandle(file);
    return ok ? 1 : 0;
}

int32_t QOB_SUB_WritePointRecords(const char *path, const QobPointRecord *records, int32_t count) {
    HANDLE file = plat::CreateFile(path, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, plat::FILE_ATTRIBUTE_NORMAL);
    if (file == plat::INVALID_HANDLE_VALUE) return 0;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        const std::string line = FormatRecord(records[i]);
        DWORD done = 0;
        ok = plat::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &done) && done == line.size();
    }
    plat::CloseHandle(file);
    return ok ? 1 : 0;
}

}  // namespace kvr::host
