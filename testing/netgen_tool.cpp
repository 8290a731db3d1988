// kvr_netgen: writes a synthetic network's work files, settings and expected graph.
//   kvr_netgen --out DIR [--seed N] [--points N] [--code-length 14|18] [--defect NAME]
//              [--kvr-sources csv|mif | --msr-sources csv|mif] [--network DIR]
// With --kvr-sources or --msr-sources it writes the network as KVR or MSR road
// source files (MSR: road sections as CSV or as MIF/MID with their shapes) and
// their build settings INI instead (network folder --network, default
// DIR/network).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"

namespace {

// Maps a --defect argument to the Defect value that main stores in options.defect.
struct DefectName {
    const char *name;
    kvr::netgen::Defect defect;
};

// Searched by strcmp. The same names make up the list that Usage prints.
constexpr DefectName kDefects[] = {
    {"none", kvr::netgen::Defect::kNone},
    {"duplicate-node", kvr::netgen::Defect::kDuplicateNode},
    {"duplicate-link", kvr::netgen::Defect::kDuplicateLink},
    {"point-at-zero", kvr::netgen::Defect::kPointAtZero},
    {"missing-end", kvr::netgen::Defect::kMissingEnd},
    {"full-slots", kvr::netgen::Defect::kFullSlots},
    {"truncated-record", kvr::netgen::Defect::kTruncatedRecord},
};

// Prints the synopsis and the defect names to stderr and returns 2. main returns that value
// directly, so any bad command line exits with status 2.
int Usage() {
    std::fprintf(stderr,
                 "usage: kvr_netgen --out DIR [--seed N] [--points N] [--code-length 14|18] [--defect NAME]\n"
                 "                  [--kvr-sources csv|mif | --msr-sources csv|mif] [--network DIR]\n"
                 "defects:");
    for (const DefectName &d : kDefects) std::fprintf(stderr, " %s", d.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

// Each run generates one network from the options and writes it in one of three ways: as MSR
// sources, as KVR sources, or as work files. Each way also writes expected.txt and prints counts.
// A write failure gives exit status 1.
int main(int argc, char **argv) {
    kvr::netgen::Options options;
    std::string out, kvr_form, msr_form, network_folder;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so an option given last with no value after it ends with the
        // usage text.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) return Usage();
        // Steps over the value, so the loop's own increment lands on the next option.
        ++i;
        if (arg == "--out") {
            out = value;
        } else if (arg == "--seed") {
            // These conversions accept any text. An unparsable number becomes 0, which the range
            // check below rejects for --points and --code-length but not for --seed.
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (arg == "--points") {
            options.points = std::strtoll(value, nullptr, 10);
        } else if (arg == "--code-length") {
            options.codeLength = std::atoi(value);
        } else if (arg == "--kvr-sources") {
            kvr_form = value;
            if (kvr_form != "csv" && kvr_form != "mif") return Usage();
        } else if (arg == "--msr-sources") {
            msr_form = value;
            if (msr_form != "csv" && msr_form != "mif") return Usage();
            // The MSR layout goes into the options before Generate runs. The KVR form is only used
            // when writing.
            options.msrLayout = true;
        } else if (arg == "--network") {
            network_folder = value;
        } else if (arg == "--defect") {
            bool known = false;
            for (const DefectName &d : kDefects)
                if (std::strcmp(d.name, value) == 0) {
                    options.defect = d.defect;
                    known = true;
                }
            // known stays false for any name that is not in kDefects.
            if (!known) return Usage();
        } else {
            return Usage();
        }
    }
    // For example, --points 0 or --code-length 16 both end here with status 2.
    if (out.empty() || options.points < 1 || options.points > 16000000 ||
        (options.codeLength != 14 && options.codeLength != 18))
        return Usage();
    // The two source forms exclude each other.
    if (!kvr_form.empty() && !msr_form.empty()) return Usage();
    // The default network folder sits inside the output folder, as out + "/network".
    if (network_folder.empty()) network_folder = out + "/network";
    if (!kvr_form.empty() || !msr_form.empty()) {
        // The build writes into the network folder but does not make it.
        std::error_code error;
        // This overload reports a failure in error instead of throwing, and error is not examined
        // afterwards.
        std::filesystem::create_directories(network_folder, error);
    }
    kvr::netgen::Network network = kvr::netgen::Generate(options);
    if (!msr_form.empty()) {
        // GenerateExtras takes the finished network, so it has to run after Generate.
        kvr::netgen::Extras extras = kvr::netgen::GenerateExtras(network, options);
        kvr::netgen::MsrSourceFiles files;
        // The first brace field chooses MIF/MID over CSV. files receives the written paths, and
        // only the settings path is printed.
        if (!kvr::netgen::WriteMsrSources(network, extras, options, {msr_form == "mif", {}}, out,
                                          network_folder, &files) ||
            !kvr::netgen::WriteExpected(network, out + "/expected.txt")) {
            std::fprintf(stderr, "kvr_netgen: cannot write into %s\n", out.c_str());
            return 1;
        }
        std::printf("%zu road points, %zu road sections as MSR sources, settings %s\n", network.nodes.size(),
                    network.links.size(), files.settings.c_str());
        return 0;
    }
    if (!kvr_form.empty()) {
        kvr::netgen::Extras extras = kvr::netgen::GenerateExtras(network, options);
        for (kvr::LinkNameStore &n : extras.linkNames) n.nameNumber = 0;  // the KVR format has none
        kvr::netgen::KvrSourceFiles files;
        if (!kvr::netgen::WriteKvrSources(network, extras, options, {kvr_form == "mif", true, {}}, out,
                                          network_folder, &files) ||
            !kvr::netgen::WriteExpected(network, out + "/expected.txt")) {
            std::fprintf(stderr, "kvr_netgen: cannot write into %s\n", out.c_str());
            return 1;
        }
        std::printf("%zu road points, %zu road sections as KVR sources, settings %s\n", network.nodes.size(),
                    network.links.size(), files.settings.c_str());
        return 0;
    }
    // Without a source form, the network is written as work files directly into out.
    if (!kvr::netgen::WriteWorkFiles(network, options, out) ||
        !kvr::netgen::WriteExpected(network, out + "/expected.txt")) {
        std::fprintf(stderr, "kvr_netgen: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("%zu road points, %zu road sections, %zu expected links%s\n", network.nodes.size(),
                network.links.size(), network.expected.size(), network.buildFails ? " (the build must fail)" : "");
    return 0;
}
