// Test data for the datum conversion: synthetic mesh shift grids written as the
// text parameter files that the builders read and as NTv2 grids for PROJ, hand
// made parameter blocks, and a runner for PROJ's command-line tools.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "utility/datum_mesh.h"
#include "utility/datum_object.h"
#include "utility/datum_param_file.h"
#include "utility/datum_records.h"

namespace weq::test {

// Mesh code of a grid node, counted in integers: lon_index in 1/80 degree from
// 100 degrees east, lat_index in 1/120 degree from the equator. The node is the
// south-west corner of the cell of that code.
inline int32_t NodeCode(int32_t lon_index, int32_t lat_index) {
    const int32_t u = lon_index / 80, v = lon_index % 80 / 10, w = lon_index % 10;
    const int32_t p = lat_index / 80, q = lat_index % 80 / 10, r = lat_index % 10;
    return p * 1000000 + u * 10000 + q * 1000 + v * 100 + r * 10 + w;
}

struct ShiftNode {
    int32_t code;
    double dB, dL;  // arc seconds
};

// A regular grid of shifts on the third-level mesh nodes: cols x rows cells from
// the south-west node (west_index, south_index), so (cols + 1) x (rows + 1)
// nodes. The shifts vary smoothly with some noise per node, and are multiples of
// 2^-12 seconds, so that their text form and the float32 of an NTv2 grid hold them
// exactly.
struct SyntheticGrid {
    int32_t west_index = 0, south_index = 0, cols = 0, rows = 0;
    std::vector<double> dB, dL;  // node (i, j) at [j * (cols + 1) + i], j from the south
    std::vector<bool> present;   // nodes that have a record (the rest shift by 0)

    double West() const { return 100.0 + west_index / 80.0; }
    double South() const { return south_index / 120.0; }
    double East() const { return 100.0 + (west_index + cols) / 80.0; }
    double North() const { return (south_index + rows) / 120.0; }
    size_t At(int32_t i, int32_t j) const { return static_cast<size_t>(j) * (cols + 1) + i; }

    std::vector<ShiftNode> Nodes() const {
        std::vector<ShiftNode> nodes;
        for (int32_t j = 0; j <= rows; ++j)
            for (int32_t i = 0; i <= cols; ++i)
                if (present[At(i, j)])
                    nodes.push_back({NodeCode(west_index + i, south_index + j), dB[At(i, j)], dL[At(i, j)]});
        return nodes;
    }
};

inline double Quantised(double seconds) { return std::round(seconds * 4096.0) / 4096.0; }

inline SyntheticGrid MakeGrid(int32_t west_index, int32_t south_index, int32_t cols, int32_t rows, double base_b,
                              double base_l, double wave, double noise, uint32_t seed) {
    SyntheticGrid g;
    g.west_index = west_index;
    g.south_index = south_index;
    g.cols = cols;
    g.rows = rows;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (int32_t j = 0; j <= rows; ++j) {
        for (int32_t i = 0; i <= cols; ++i) {
            const double a = 6.283185307179586 * i / cols, b = 6.283185307179586 * j / rows;
            g.dB.push_back(Quantised(base_b + wave * std::sin(a + 0.3) * std::cos(b) + jitter(random)));
            g.dL.push_back(Quantised(base_l + wave * std::cos(1.7 * a) * std::sin(b + 0.5) + jitter(random)));
            g.present.push_back(true);
        }
    }
    return g;
}

// A text parameter file: header lines, then "code dB dL" records, CR LF.
inline std::string ParamText(const std::vector<ShiftNode> &nodes, int32_t header_lines) {
    std::string text;
    for (int32_t k = 0; k < header_lines; ++k) text += "header line " + std::to_string(k + 1) + "\r\n";
    char line[128];
    for (const ShiftNode &n : nodes) {
        std::snprintf(line, sizeof line, "%d  %.12f  %.12f\r\n", n.code, n.dB, n.dL);
        text += line;
    }
    return text;
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The grid as an NTv2 file (one sub-grid, little-endian, seconds). NTv2 counts
// longitude positive west, so the west edge is the larger value, the longitude
// shift is negated, and each row runs from east to west.
inline void WriteNtv2(const std::string &path, const SyntheticGrid &g) {
    std::string out;
    auto field = [&out](const char *key) {
        char k[8];
        std::memset(k, ' ', 8);
        std::memcpy(k, key, std::strlen(key));
        out.append(k, 8);
    };
    auto text = [&](const char *key, const char *value) {
        field(key);
        char v[8];
        std::memset(v, ' ', 8);
        std::memcpy(v, value, std::strlen(value));
        out.append(v, 8);
    };
    auto integer = [&](const char *key, int32_t value) {
        field(key);
        char v[8] = {};
        std::memcpy(v, &value, 4);
        out.append(v, 8);
    };
    auto real = [&](const char *key, double value) {
        field(key);
        char v[8];
        std::memcpy(v, &value, 8);
        out.append(v, 8);
    };
    integer("NUM_OREC", 11);
    integer("NUM_SREC", 11);
    integer("NUM_FILE", 1);
    text("GS_TYPE", "SECONDS");
    text("VERSION", "NTv2.0");
    text("SYSTEM_F", "TOKYO");
    text("SYSTEM_T", "ITRF");
    real("MAJOR_F", 6377397.155);
    real("MINOR_F", 6356078.963);
    real("MAJOR_T", 6378137.0);
    real("MINOR_T", 6356752.314);
    text("SUB_NAME", "SYNTH");
    text("PARENT", "NONE");
    text("CREATED", "20200101");
    text("UPDATED", "20200101");
    real("S_LAT", g.south_index * 30.0);
    real("N_LAT", (g.south_index + g.rows) * 30.0);
    real("E_LONG", -(360000.0 + (g.west_index + g.cols) * 45.0));
    real("W_LONG", -(360000.0 + g.west_index * 45.0));
    real("LAT_INC", 30.0);
    real("LONG_INC", 45.0);
    integer("GS_COUNT", (g.rows + 1) * (g.cols + 1));
    for (int32_t j = 0; j <= g.rows; ++j) {
        for (int32_t i = g.cols; i >= 0; --i) {
            const size_t k = g.At(i, j);
            const float values[4] = {g.present[k] ? static_cast<float>(g.dB[k]) : 0.0f,
                                     g.present[k] ? static_cast<float>(-g.dL[k]) : 0.0f, 0.0f, 0.0f};
            out.append(reinterpret_cast<const char *>(values), sizeof values);
        }
    }
    text("END", "");
    WriteBytes(path, out);
}

// A block made in memory from nodes in any order, with its inverse table.
inline bool MakeBlock(std::vector<ShiftNode> nodes, int32_t version, WeqParamBlock *block) {
    std::sort(nodes.begin(), nodes.end(), [](const ShiftNode &a, const ShiftNode &b) { return a.code < b.code; });
    const auto n = static_cast<int32_t>(nodes.size());
    if (!AllocateParamBlock(block, version, n, n)) return false;
    for (int32_t i = 0; i < n; ++i) block->fine[i] = WeqParamRecord{nodes[i].code, nodes[i].dB, nodes[i].dL};
    block->coarseCount = WeqBuildInverseTable(block->fine, n, block->coarse);
    return true;
}

struct ObjectDeleter {
    void operator()(WeqItrfObject *object) const { WEQ_DeleteItrfObject(object); }
};
using ObjectPtr = std::unique_ptr<WeqItrfObject, ObjectDeleter>;

// An object made in memory as the loader makes it; an empty node list leaves
// that block out.
inline ObjectPtr MakeObject(const std::vector<ShiftNode> &block1, const std::vector<ShiftNode> &block2,
                            int32_t version = 1) {
    WeqItrfObject *object = NewItrfObject();
    if (object == nullptr) return nullptr;
    object->version = version;
    ObjectPtr owned(object);
    if (!block1.empty() && !MakeBlock(block1, version, &object->block1)) return nullptr;
    if (!block2.empty() && !MakeBlock(block2, version, &object->block2)) return nullptr;
    return owned;
}

// Whether a PROJ command-line tool can be run.
inline bool HaveTool(const char *tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline constexpr char kNoProj[] =
    "PROJ's command-line tools are not installed (Debian package proj-bin, which scripts/setup.sh installs)";

// Runs a PROJ tool over input lines in folder (files in.txt, out.txt) and gives
// its output lines; an empty list when it failed. PROJ may not look anything up
// on the network, so its answer comes from what is installed here.
inline std::vector<std::string> RunTool(const std::string &folder, const std::string &command,
                                        const std::vector<std::string> &input) {
    std::string text;
    for (const std::string &line : input) text += line + "\n";
    WriteBytes(folder + "/in.txt", text);
    const std::string full = "PROJ_NETWORK=OFF " + command + " < '" + folder + "/in.txt' > '" + folder +
                             "/out.txt' 2> '" + folder + "/err.txt'";
    if (std::system(full.c_str()) != 0) return {};
    std::ifstream in(folder + "/out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first two numbers of a tool's output line.
inline bool TwoNumbers(const std::string &line, double *a, double *b) {
    std::istringstream in(line);
    return static_cast<bool>(in >> *a >> *b);
}

}  // namespace weq::test
