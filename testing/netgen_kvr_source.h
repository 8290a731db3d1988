// The generated network as KVR road source files, the input of a full build:
// node, link, name, coordinate, speed, turn-rule, one-way and shape files in code
// page 932 with CR LF line ends, as CSV text or as MapInfo MIF/MID, and the build
// settings INI that names them. Built from these sources the network is the one
// the generator's work files and extras give.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "testing/netgen.h"

namespace kvr::netgen {

// A source text file written line by line with CR LF (LF only when asked).
class SourceText {
public:
    explicit SourceText(const std::string &path, bool lf_only = false)
        : out_(path, std::ios::binary | std::ios::trunc), eol_(lf_only ? "\n" : "\r\n") {}
    SourceText &Line(const std::string &text) {
        out_ << text << eol_;
        return *this;
    }
    bool ok() const { return static_cast<bool>(out_); }

private:
    std::ofstream out_;
    const char *eol_;
};

// The head of every generated MIF file, up to its Columns line.
inline constexpr char kSourceMifHeader[] =
    "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
    "CoordSys Earth Projection 1, 104\r\n";

// The first sections of the build settings of both source formats: the system
// section with FORMAT=`format` and the memory method, the network folder, the
// default speeds and the road flags.
SourceText &SettingsHead(SourceText &ini, const char *format, int32_t code_length, const std::string &network_folder,
                         const Options &options);

// Defects that exist only in source files, one per broken variant.
enum class SourceDefect {
    kNone,
    kOverLongRow,    // a link row longer than the reader's 2048 bytes
    kLineFeedOnly,   // the link file has LF line ends
    kMissingFile,    // the settings name a link file that is not there
    kRegionObject,   // MIF form: a Region object in place of a link's Pline
};

struct KvrSourceOptions {
    bool mif = false;        // nodes and links as MIF/MID (shapes from the link Plines)
    bool shapes = true;      // write link shapes
    SourceDefect defect = SourceDefect::kNone;
    int shapeDensity = 1;  // a shape's points between its ends: 1 to 4 times this
};

struct KvrSourceFiles {
    std::string settings;  // the build settings INI
    std::string network;   // its CALCMAPDIR
    std::vector<std::string> files;  // every source file written
};

// Writes the sources into `source_folder` and the settings INI there (silent,
// FORMAT=KVR, memory method, DEBUG=0) naming `network_folder`. Every link gets a
// shape from node A to node B whose end segments are not along an axis.
bool WriteKvrSources(const Network &network, const Extras &extras, const Options &options,
                     const KvrSourceOptions &source, const std::string &source_folder,
                     const std::string &network_folder, KvrSourceFiles *out);

// The shape written for a link from (ax, ay) to (bx, by) (millionths): the two
// ends and one to four times `density` points between them off the straight
// line, chosen by the link's code value.
std::vector<std::pair<int32_t, int32_t>> ShapeBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by, int64_t code,
                                                      int density = 1);

// A speed as a row carries it: the default speed as 0, no passage as -1. Rows
// that name the nodes B, A swap the columns but not the defaults: they carry
// every speed as it is.
std::string SpeedText(uint16_t speed, uint16_t default_speed);

// Decimal degrees as the sources write them: six decimals.
std::string DegreesText(int32_t millionths);

}  // namespace kvr::netgen
