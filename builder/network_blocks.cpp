/*
 * Loads and saves whole network files for the rule steps. Each failure is reported with the path
 * in the text and a stop style, and comes back as false.
 */
#include "builder/network_blocks.h"

#include <cstdio>

#include "builder/report.h"
#include "utility/files.h"
#include "utility/paths.h"

namespace kvr {

namespace {

void ReportPath(HWND owner, const char *format, const std::string &path, const char *caption) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(owner, text, caption, kStyleStop);
}

}  // namespace

bool LoadRuleInput(HWND owner, const std::string &path, uint64_t min_bytes, WholeFile *out) {
    // ReadWholeFile reads the file with 64 bytes of room beyond its size.
    switch (ReadWholeFile(path, 64, out)) {
    case WholeResult::kOk:
        // A file that reads fully but is shorter than min_bytes gets the same report as a failed
        // read.
        if (out->bytes >= min_bytes) return true;
        ReportPath(owner, "Can't read %s !", path, "File Error");
        return false;
    case WholeResult::kOpenFailed:
        ReportPath(owner, "Can't open %s !", path, "File Error");
        return false;
    case WholeResult::kAllocFailed:
        ReportPath(owner, "Can't allocate memory for %s !", path, "Memory Error");
        return false;
    case WholeResult::kReadFailed:
        // A failed read, and any result not listed above, falls through to the read report below.
        break;
    }
    ReportPath(owner, "Can't read %s !", path, "File Error");
    return false;
}

bool SaveRuleOutput(HWND owner, const std::string &path, const void *data, uint64_t bytes, bool written_note) {
    File file(path, File::kCreate);
    if (!file.IsOpen()) {
        ReportPath(owner, "Can't open %s !", path, "File Error");
        return false;
    }
    // Succeeds only on a complete write. On failure the file was already created with
    // File::kCreate.
    if (file.Write(data, bytes)) return true;
    char text[700];
    if (written_note)
        std::snprintf(text, sizeof text, "Can't write %s !\r\n(org/written=%ld/%ld)", path.c_str(),
                      static_cast<long>(bytes), 0L);
    else
        std::snprintf(text, sizeof text, "Can't write %s !", path.c_str());
    ReportError(owner, text, "File Error", kStyleStop);
    return false;
}

}  // namespace kvr
