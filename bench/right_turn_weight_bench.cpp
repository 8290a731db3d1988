// Right-turn weights of a generated network of about 1 M nodes whose links have
// 4-point straight shapes. The step's main loop reads each slot's shape once per
// node; the reference runs the single right-turn test on every slot pair, which
// reads two shapes per pair. Also the whole step (files in, rtweight.dat out) and
// the main loop with the points read from shapedat.dat.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/jobs.h"
#include "formats/network_files.h"
#include "builder/right_turn_weight.h"
#include "roadnet/right_turn.h"
#include "testing/bench_main.h"
#include "testing/turn_network.h"
#include "testing/netgen.h"
#include "testing/network_reader.h"

namespace {

std::string g_root;
constexpr int64_t kPoints1M = 976000;

struct Network {
    std::string folder, ini;
    std::vector<kvr::CalcNode> nodes;
    std::vector<kvr::NodeLinkIndex> slots;
    std::vector<double> codes;
};

// Builds the benchmark network once, on the first call, and every benchmark shares it. The lambda
// generates work files under g_root, runs the Path Two build, writes a straight 4-point shape for
// each drawn link, then reads the node records and node-link slots back.
const Network &Get() {
    static Network net = [] {
        Network n;
        n.folder = g_root + "/net";
        std::filesystem::create_directories(n.folder);
        kvr::netgen::Options options;
        options.points = kPoints1M;
        options.seed = 5;
        {
            kvr::netgen::Network generated = kvr::netgen::Generate(options);
            kvr::netgen::WriteWorkFiles(generated, options, n.folder);
        }
        n.ini = kvr::netgen::SettingsPath(n.folder);
        kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, n.ini.c_str());
        std::vector<kvr::DrawMap> draw;
        kvr::netgen::ReadRecords(n.folder + "/" + kvr::kMapDrawFile, &draw);
        std::vector<kvr::test::TestShape> shapes;
        for (const kvr::DrawMap &d : draw) {
            // Every draw record adds its code here, including those skipped just below, so codes
            // keeps one entry per draw record in file order.
            n.codes.push_back(d.code);
            if (d.code >= 99000000000000.0) continue;
            kvr::test::TestShape s{d.code, {}};
            // The points sit at 0, 1/3, 2/3 and 1 of the way from A to B; with xA = 0 and xB = 3
            // they have x = 0, 1, 2, 3.
            for (int k = 0; k <= 3; ++k)
                s.points.push_back({d.xA + (d.xB - d.xA) * k / 3, d.yA + (d.yB - d.yA) * k / 3});
            shapes.push_back(std::move(s));
        }
        // The shape files go into the network folder, where SHAPE_OpenShape opens them by folder.
        kvr::test::WriteShapeFiles(n.folder, shapes);
        kvr::netgen::ReadRecords(n.folder + "/" + kvr::kMapCalcFile, &n.nodes);
        kvr::netgen::ReadRecords(n.folder + "/" + kvr::kNodeLinkIndexFile, &n.slots);
        return n;
    }();
    return net;
}

// points_in_memory goes straight to SHAPE_OpenShape: 1 for the in-memory case and 0 for the
// from-file case. The shapes are opened before the timed loop, so opening is never timed, and the
// one output buffer, with one entry per node, is reused by every iteration.
void MainLoop(benchmark::State &state, int32_t points_in_memory) {
    const Network &net = Get();
    kvr::ShapeState shapes{};
    kvr::SHAPE_OpenShape(&shapes, net.folder.c_str(), points_in_memory);
    std::vector<kvr::RtWeight> out(net.nodes.size());
    for (auto _ : state) {
        kvr::MM_RightTurnWeightMain(static_cast<int32_t>(net.nodes.size()), net.nodes.data(), out.data(),
                                    net.slots.data(), static_cast<int32_t>(net.codes.size()), net.codes.data(),
                                    &shapes, net.folder.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    kvr::SHAPE_CloseShape(&shapes);
    state.counters["nodes"] = static_cast<double>(net.nodes.size());
}

void BM_MainShapesInMemory(benchmark::State &state) { MainLoop(state, 1); }
void BM_MainShapesFromFile(benchmark::State &state) { MainLoop(state, 0); }

// Reference: the single test on every slot pair of every node with more than 2 slots.
void BM_PairByPairReference(benchmark::State &state) {
    const Network &net = Get();
    kvr::ShapeState shapes{};
    kvr::SHAPE_OpenShape(&shapes, net.folder.c_str(), 1);
    // The cosine limits are read once from the folder, outside the timed loop.
    const kvr::TurnLimits limits = kvr::ReadTurnLimits(net.folder.c_str());
    const auto n = static_cast<int32_t>(net.nodes.size());
    std::vector<kvr::RtWeight> out(net.nodes.size());
    for (auto _ : state) {
        for (int32_t a = 0; a < n; ++a) {
            // out is reused across iterations and bits are only ORed into it, so each node's entry
            // is cleared first; nodes skipped below keep an all-zero entry.
            std::memset(&out[a], 0, sizeof out[a]);
            const kvr::CalcNode &node = net.nodes[a];
            int used = 0;
            while (used < kvr::kSlotCount && node.neighbour[used] != -1) ++used;
            if (used <= 2) continue;
            // Every ordered pair is tested, including a slot with itself. Each pair reads two
            // shapes. A right turn from slot s into slot t sets bit 0x80 >> t of from[s], so t = 2
            // sets 0x20.
            for (int s = 0; s < used; ++s)
                for (int t = 0; t < used; ++t)
                    if (kvr::MM_IsRightTurn(node.neighbour[s], a, node.neighbour[t], limits.cosRight, limits.cosLeft,
                                            n, net.nodes.data(), net.slots.data(),
                                            static_cast<int32_t>(net.codes.size()), nullptr, net.codes.data(),
                                            &shapes))
                        out[a].from[s] |= static_cast<uint8_t>(0x80u >> t);
        }
        benchmark::DoNotOptimize(out.data());
    }
    kvr::SHAPE_CloseShape(&shapes);
}

// Each iteration runs the whole step from the settings file: the input files are read and
// rtweight.dat is written.
void BM_WholeStep(benchmark::State &state) {
    const Network &net = Get();
    for (auto _ : state) benchmark::DoNotOptimize(kvr::MM_CreateRightTurnWeight(nullptr, net.ini.c_str()));
}

// Iteration counts are fixed. The two slower cases, shapes read from file and the whole step, run
// twice instead of three times.
BENCHMARK(BM_MainShapesInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairByPairReference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MainShapesFromFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WholeStep)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// BenchMain gets the benchmark name and the address of g_root, under which Get builds its network.
int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"rtweight_bench", &g_root}); }
