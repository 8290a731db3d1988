/*
 * Holds the helpers shared by the KVR Path One steps and the order in which those steps run.
 * SourcePaths reads a section's file list, MidOf finds the MID beside a MIF, and OpenMifSource
 * moves a MIF past its header. RunPathOneKvrSteps calls each step after a progress mark. A refused
 * mark or a failed step ends the run with 0.
 */
#include "builder/path_one_kvr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "builder/later_steps.h"
#include "builder/path_one_kvr_common.h"
#include "formats/real_code.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "platform/file.h"
#include "utility/paths.h"

namespace kvr {

std::vector<std::string> SourcePaths(const char *ini, const char *section) {
    std::vector<std::string> paths;
    // A count below 1 runs the loop zero times and gives an empty list.
    const int32_t count = SettingInt(ini, section, "FILENUM", 0);
    // FILENUM is whatever the settings say; the keys are what exists. The list
    // ends at the first missing key, kept as an empty path so that the step
    // fails there with its message, without reading FILENUM keys first.
    for (int64_t n = 1; n <= count; ++n) {
        char key[24];
        // %02lld pads to two digits: 1 gives FILE01 and 100 gives FILE100.
        std::snprintf(key, sizeof key, "FILE%02lld", static_cast<long long>(n));
        paths.push_back(SettingText(ini, section, key, "", weq::kPathSize));
        if (paths.back().empty()) break;
    }
    return paths;
}

std::string MidOf(const std::string &mif) {
    char mid[weq::kPathSize] = {};
    weq::MifToMid(mif.c_str(), mid);
    return mid;
}

int32_t StepCodeLength(const char *ini) {
    int32_t cl = GetCodeLength(ini);
    // Any other length comes back as 0.
    return IsValidCodeLength(cl) ? cl : 0;
}

MifOpen OpenMifSource(SourceFile &mif, const char *ini) {
    if (!mif.Open()) return MifOpen::kCantOpen;
    // A second handle, opened just for SetMifInformation, reads the header. The rows are then read
    // through the source's own reader.
    HANDLE header =
        plat::CreateFile(mif.path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    if (header == plat::INVALID_HANDLE_VALUE) return MifOpen::kCantOpen;
    const bool described = SetMifInformation(header, mif.path.c_str(), ini) != 0;
    plat::CloseHandle(header);
    // Without its data line the MIF holds no objects: the header error was reported.
    if (!described) return MifOpen::kNoHeader;
    while (mif.rows.Next() == SourceRowReader::Status::kRow) {
        const char *line = mif.rows.row();
        // A substring match on any of the three spellings, anywhere in the line, ends the header.
        if (std::strstr(line, "DATA") || std::strstr(line, "Data") || std::strstr(line, "data")) return MifOpen::kOk;
    }
    return MifOpen::kNoHeader;
}

void ReportBadRow(HWND owner, const SourceFile &file, const char *caption) {
    ReportError(owner, file.BadRowText().c_str(), caption);
}

void ReportF(HWND owner, const char *caption, uint32_t style, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportError(owner, text, caption, style);
}

int RunPathOneKvrSteps(HWND window, const char *ini) {
    if (!CreateRoadDef(window, ini, true)) return 0;
    if (!ProgressMark(0.0f) || !KvrReadNodeRecord(ini)) return 0;
    if (!ProgressMark(0.05f) || !KvrSetNodeNameStore(ini)) return 0;
    if (!ProgressMark(0.05f) || !KvrSetNodeXYData(window, ini)) return 0;
    if (!ProgressMark(0.1f) || !KvrReadLinkRecord(ini)) return 0;
    if (!ProgressMark(0.15f) || !KvrSetLinkSpeedData(window, ini)) return 0;
    if (!ProgressMark(0.15f) || !KvrSetLinkNameStore(ini)) return 0;
    if (!ProgressMark(0.2f) || !KvrSetNodeTrfData(window, ini)) return 0;
    if (!ProgressMark(0.2f) || !KvrSetLinkTrfData(window, ini)) return 0;
    // Even after a refusal at 0.25 the bar is still taken to 0.3 before returning 0.
    if (!ProgressMark(0.25f)) {
        ProgressMark(0.3f);
        return 0;
    }
    // The shapes take the bar from 0.25 to 0.30.
    if (!CreateShape(window, 0.25f, 0.05f, ini)) return 0;
    return ProgressMark(0.3f) ? 1 : 0;
}

int RunPathOneKvr(HWND window, const char *ini) { return RunPathOneKvrSteps(window, ini); }

}  // namespace kvr
