/*
 * Runs a benchmark program inside one root folder: a kept folder named by an environment variable,
 * or else a new scratch folder. XDG_DATA_HOME and TMPDIR point at that root for the run. Then
 * Google Benchmark reads its flags, the benchmarks are registered and run, and the finish hook is
 * called.
 */
#include "testing/bench_main.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "testing/temp_folder.h"

namespace kvr::test {

int BenchMain(int argc, char **argv, const BenchSetup &setup) {
    std::unique_ptr<weq::test::TempFolder> scratch;
    const char *keep = setup.keepVariable != nullptr ? getenv(setup.keepVariable) : nullptr;
    // A variable that is set but empty counts as unset, so a scratch folder is made.
    if (keep != nullptr && *keep != '\0') {
        *setup.root = keep;
        std::error_code error;
        std::filesystem::create_directories(*setup.root, error);
        if (error) return 1;
    } else {
        scratch = std::make_unique<weq::test::TempFolder>(setup.name);
        if (scratch->empty()) return 1;
        *setup.root = scratch->path();
    }
    weq::test::ScopedEnv env;
    env.Set("XDG_DATA_HOME", *setup.root);
    env.Set("TMPDIR", *setup.root);
    benchmark::Initialize(&argc, argv);
    // Registration comes after Initialize so that it can see the flags already read.
    if (setup.registerBenchmarks != nullptr) setup.registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (setup.finish != nullptr) setup.finish();
    return 0;
}

}  // namespace kvr::test
