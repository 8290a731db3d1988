// The generated network as MSR road source files, the input of a full build in
// the MSR format: per prefecture a DROTEM MIF/MID of road points, a DKUKAN file
// of road sections (CSV, or MIF/MID with the section shapes as Plines), a KUKANZ
// file of section names and a TUKOUJ file of turn rules, code page 932 with CR LF
// line ends, and the build settings INI that names them. Codes are written as a
// prefecture and a number within it, so the network must have been generated
// with Options::msrLayout.
//
// The format cannot carry every record of the extras: one-way records, a second
// name of a road point, names of codes no road point holds and rules whose codes
// lie in another prefecture are left out. MsrCarriedExtras gives what it carries,
// so a reference build from the work files or the KVR sources drops them too.
#pragma once

#include <string>
#include <vector>

#include "testing/netgen.h"

namespace kvr::netgen {

// Defects that exist only in MSR source files, one per broken variant.
enum class MsrSourceDefect {
    kNone,
    kNonePoint,     // a road point's MIF object is "none"
    kTukoujHeader,  // every TUKOUJ file starts with a header row: no rules
    kOverLongRow,   // a DKUKAN row longer than the reader's 2048 bytes
    kLineFeedOnly,  // the first DKUKAN file has LF line ends
    kMissingFile,   // the settings name a DKUKAN file that is not there
    kCodeOverflow,  // a road point of prefecture 1000: no 18-digit code fits
};

struct MsrSourceOptions {
    bool mifSections = false;  // DKUKAN as MIF/MID with the section shapes ([DKUKAN] MIFOUTPUT=1)
    MsrSourceDefect defect = MsrSourceDefect::kNone;
};

struct MsrSourceFiles {
    std::string settings;            // the build settings INI
    std::string network;             // its CALCMAPDIR
    std::vector<std::string> files;  // every source file written
    Extras dropped;                  // the records the format cannot carry
};

// The extras as the MSR sources carry them: one name per road point (the last),
// every section name with its route number, the rules within one prefecture, no
// one-way records. What is left out goes to `dropped` when given.
Extras MsrCarriedExtras(const Network &network, const Extras &extras, const Options &options,
                        Extras *dropped = nullptr);

// Writes the sources into `source_folder` and the settings INI there (silent,
// FORMAT=MSR, memory method, DEBUG=0) naming `network_folder`. False when a file
// cannot be written or the network is not in the MSR layout.
bool WriteMsrSources(const Network &network, const Extras &extras, const Options &options,
                     const MsrSourceOptions &source, const std::string &source_folder,
                     const std::string &network_folder, MsrSourceFiles *out);

}  // namespace kvr::netgen
