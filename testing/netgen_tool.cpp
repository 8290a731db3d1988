// kvr_netgen: writes a synthetic network's work files, settings and expected graph.
//   kvr_netgen --out DIR [--seed N] [--points N] [--code-length 14|18] [--defect NAME]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/netgen.h"

namespace {

struct DefectName {
    const char *name;
    kvr::netgen::Defect defect;
};

constexpr DefectName kDefects[] = {
    {"none", kvr::netgen::Defect::kNone},
    {"duplicate-node", kvr::netgen::Defect::kDuplicateNode},
    {"duplicate-link", kvr::netgen::Defect::kDuplicateLink},
    {"point-at-zero", kvr::netgen::Defect::kPointAtZero},
    {"missing-end", kvr::netgen::Defect::kMissingEnd},
    {"full-slots", kvr::netgen::Defect::kFullSlots},
    {"truncated-record", kvr::netgen::Defect::kTruncatedRecord},
};

int Usage() {
    std::fprintf(stderr,
                 "usage: kvr_netgen --out DIR [--seed N] [--points N] [--code-length 14|18] [--defect NAME]\n"
                 "defects:");
    for (const DefectName &d : kDefects) std::fprintf(stderr, " %s", d.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    kvr::netgen::Options options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) return Usage();
        ++i;
        if (arg == "--out") {
            out = value;
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (arg == "--points") {
            options.points = std::strtoll(value, nullptr, 10);
        } else if (arg == "--code-length") {
            options.codeLength = std::atoi(value);
        } else if (arg == "--defect") {
            bool known = false;
            for (const DefectName &d : kDefects)
                if (std::strcmp(d.name, value) == 0) {
                    options.defect = d.defect;
                    known = true;
                }
            if (!known) return Usage();
        } else {
            return Usage();
        }
    }
    if (out.empty() || options.points < 1 || options.points > 16000000 ||
        (options.codeLength != 14 && options.codeLength != 18))
        return Usage();
    kvr::netgen::Network network = kvr::netgen::Generate(options);
    if (!kvr::netgen::WriteWorkFiles(network, options, out) ||
        !kvr::netgen::WriteExpected(network, out + "/expected.txt")) {
        std::fprintf(stderr, "kvr_netgen: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("%zu road points, %zu road sections, %zu expected links%s\n", network.nodes.size(),
                network.links.size(), network.expected.size(), network.buildFails ? " (the build must fail)" : "");
    return 0;
}
