// What the KVR Path One steps share: the source lists of the settings and the
// common reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/path_one_kvr_rows.h"
#include "kvr_types.h"

namespace kvr {

// The "FILE%02d" paths 1 to FILENUM of a section of the settings (empty below 1),
// up to and including the first missing or empty one.
std::vector<std::string> SourcePaths(const char *ini, const char *section);

// The MID beside a MIF (the path up to its last '.', then ".mid").
std::string MidOf(const std::string &mif);

// The code length of linkdef.dat when it is 14 or 18, else 0.
int32_t StepCodeLength(const char *ini);

// A MIF source opened for its objects: its Charset and CoordSys lines copied into
// linkdef.dat, the file left just after the line with the data keyword. kNoHeader
// when that line is missing (reported here); kCantOpen is the caller's to report.
enum class MifOpen { kOk, kCantOpen, kNoHeader };
MifOpen OpenMifSource(SourceFile &mif, const char *ini);

// The shape files of the network folder from the source files, one creator call
// per file and the index finish, with the bar from `start` over `span`.
struct ShapeCreateParams;
int RunShapeCreator(const std::vector<std::string> &files, int32_t (*creator)(ShapeCreateParams *), int32_t cl,
                    float start, float span, const char *ini);

// Reports a row that could not be read (too long, bare LF), naming file and row.
void ReportBadRow(HWND owner, const SourceFile &file, const char *caption);

// "...%s..." formatted into a report.
void ReportF(HWND owner, const char *caption, uint32_t style, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace kvr
