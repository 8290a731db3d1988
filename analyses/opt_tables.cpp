/*
 * Shared helpers of the optimal point and optimal site analyses. They read settings from
 * Velmoran.ini, open a MIF/MID point table with OpenPointTable and then read it point by point
 * with NextTablePoint. They also cut and append the result texts and build the region text around
 * a set of points. PointTable owns the MIF handle from OpenPointTable until its destructor closes
 * it.
 */
#include "analyses/opt_tables.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "analyses/batch_frame.h"
#include "analyses/region_writer.h"
#include "analyses/settings_ini.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "hostapi/polygon_core.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr::anl {

constexpr int32_t kRegionLevel = 20;

std::string IniText(const char *section, const char *key, const char *def) {
    return analyses::SettingsIni(host::VelmoranIni()).Text(section, key, def, 259);
}

int32_t IniInt(const char *section, const char *key, int32_t def) {
    return analyses::SettingsIni(host::VelmoranIni()).Number(section, key, def);
}

bool IniSwitch(const char *section, const char *key) {
    return analyses::ColumnSwitchOn(IniText(section, key, analyses::kNoColumn).c_str());
}

std::string Format(const char *format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void ShowStep(const char *text, float bar) {
    weq::ProgressMessage(text);
    weq::ProcessBar(bar);
    host::LogLine(text);
}

PointTable::~PointTable() {
    if (mif != nullptr) plat::CloseHandle(mif);
}

bool OpenPointTable(char *message, const std::string &mif, PointTable *table, std::string *mid_out) {
    char mid[260] = {};
    // The MID path is derived from the MIF path and handed back even when opening fails.
    weq::MifToMid(mif.c_str(), mid);
    *mid_out = mid;
    weq::File mid_file;
    if (mid_file.Open(mid, weq::File::kRead)) {
        // Each whole record becomes one row; a MID that can't be opened leaves rows empty and
        // fails with the empty message.
        for (std::string record; host::ReadWholeRecord(mid_file.Handle(), &record);) table->rows.push_back(record);
    }
    if (table->rows.empty()) {
        analyses::SetBatchMessage(message, "The input mid is empty !\r\nmid=%s", mid);
        return false;
    }
    table->mif = plat::CreateFile(mif.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    if (table->mif == plat::INVALID_HANDLE_VALUE || table->mif == nullptr) {
        // Reset so the destructor never closes an invalid handle.
        table->mif = nullptr;
        analyses::SetBatchMessage(message, "Can't open the input mif file : %s", mif.c_str());
        return false;
    }
    return true;
}

bool NextTablePoint(char *message, PointTable &table, int32_t rec, double *x, double *y) {
    double xy[2] = {};
    // Only a return of 1 counts as a point; rec serves the message alone.
    if (host::MIF_ReadNextPoint(table.mif, xy, nullptr) != 1) {
        analyses::SetBatchMessage(message, "Can't get the mif point at rec=%d", rec);
        return false;
    }
    *x = xy[0];
    *y = xy[1];
    return true;
}

std::string CutCode(const std::string &text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        // A lead byte in these ranges brings its trail byte along, so a pair is never split: with
        // limit 3 and a lead byte at index 2, 2 + 2 > 3 stops the loop and 2 bytes are kept.
        const size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (at + width > limit) break;
        at += width;
    }
    // A lead byte as the last byte pushes at past the end, hence the clamp.
    return text.substr(0, std::min(at, text.size()));
}

bool StartsWithNone(const char *object) {
    size_t i = 0;
    while (object[i] == ' ' || object[i] == '\t') ++i;
    // Leading spaces and tabs are skipped, so "  None" and "NONE" both match.
    return strncasecmp(object + i, "none", 4) == 0;
}

bool AppendText(const std::string &path, const std::string &text) {
    weq::File file;
    // Each step runs only when the one before succeeded.
    return file.Open(path, weq::File::kReadWrite) && file.SeekEnd() && file.Write(text.data(), text.size()) &&
           file.Flush();
}

std::string RegionText(const std::vector<double> &points, const std::string &style) {
    // The outline may be one point longer than its input.
    std::vector<double> xy = points;
    auto count = static_cast<int32_t>(xy.size() / 2);
    xy.resize(xy.size() + 4);
    // Below 3 points neither routine runs, and RegionObject gets the points as they are.
    if (count >= 3 && PLGN_CalcSuperPolygon(&count, xy.data(), kRegionLevel) == 0) {
        // The failed call may have changed xy and count, so both are rebuilt from the input.
        xy = points;
        count = static_cast<int32_t>(xy.size() / 2);
        xy.resize(xy.size() + 4);
        if (PLGN_CalcPolygon(&count, xy.data()) == 0) return "none\r\n";
    }
    return analyses::RegionObject(xy.data(), count, style);
}

}  // namespace kvr::anl
