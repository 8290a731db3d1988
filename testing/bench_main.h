// The main of every benchmark program: a scratch folder that receives the logs
// (XDG_DATA_HOME) and the temporary files (TMPDIR), Google Benchmark's flags, the
// benchmarks, and the scratch folder removed afterwards.
#pragma once

#include <string>

namespace kvr::test {

struct BenchSetup {
    const char *name;                    // prefix of the scratch folder's name
    std::string *root;                   // receives the scratch folder
    const char *keepVariable = nullptr;  // names a folder to use and keep instead, when set
    void (*registerBenchmarks)() = nullptr;  // benchmarks registered after the flags are read
    void (*finish)() = nullptr;              // runs after the benchmarks, before the folder goes
};

// Returns main's exit code: 1 when no scratch folder could be made.
int BenchMain(int argc, char **argv, const BenchSetup &setup);

}  // namespace kvr::test
