// The fixture of the speed-statistics dialog's tests, in the road-network library
// and through the host library: the road types and width classes a full build
// writes into linkdef.dat, the figures recomputed from the generator's link
// records, and the dialog's clipboard text split into rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "testing/netgen.h"

namespace kvr::test {

// The road types and width classes of a full build's linkdef.dat (Path Two alone
// writes none).
inline const char *const kRoadTypeDefinitions[] = {
    "01,高速自動車国道",        "02,都市高速道路",   "03,一般国道",
    "04,主要地方道(都道府県道)", "05,主要地方道(指定市道)", "06,一般都道府県道",
    "07,指定市の一般市道",     "09,その他の道路",   "00,未調査"};
inline const char *const kWidthDefinitions[] = {"1,幅員13.0m以上", "2,幅員5.5m以上～13.0m未満",
                                                "3,幅員3.0m以上～5.5m未満", "4,幅員3.0m未満", "0,未調査"};
inline constexpr int32_t kRoadTypeCodes[] = {1, 2, 3, 4, 5, 6, 7, 9, 0};
inline constexpr int32_t kWidthClassCodes[] = {1, 2, 3, 4, 0};
inline constexpr int32_t kRoadTypeCount = 9, kWidthClassCount = 5;

inline void WriteSpeedDefinitions(const std::string &linkdef) {
    auto section = [&](const char *name, const char *const *defs, int count) {
        plat::WritePrivateProfileString(name, "NUMDEF", std::to_string(count).c_str(), linkdef.c_str());
        for (int k = 1; k <= count; ++k) {
            char key[16];
            std::snprintf(key, sizeof key, "DEF%02d", k);
            plat::WritePrivateProfileString(name, key, defs[k - 1], linkdef.c_str());
        }
    };
    section("ATTRIBUTE", kRoadTypeDefinitions, kRoadTypeCount);
    section("WIDTH", kWidthDefinitions, kWidthClassCount);
}

// The figures recomputed from the generator's link records: the larger speed of
// each link, usable from 1 to 9998 tenths of a km/h. Row and column 0 are the
// totals; type i and width j are 1-based in the definitions' order.
struct SpeedFigures {
    int64_t links[kRoadTypeCount + 1][kWidthClassCount + 1] = {};
    int64_t valid[kRoadTypeCount + 1][kWidthClassCount + 1] = {};
    double sum[kRoadTypeCount + 1][kWidthClassCount + 1] = {};
    void Add(int i, int j, uint16_t v) {
        for (int a : {0, i})
            for (int b : {0, j}) {
                ++links[a][b];
                if (v >= 1 && v <= 9998) {
                    ++valid[a][b];
                    sum[a][b] += v / 10.0;
                }
            }
    }
    std::string Average(int i, int j) const {
        if (links[i][j] == 0) return "";
        char text[32];
        std::snprintf(text, sizeof text, "%.1lf", valid[i][j] ? sum[i][j] / valid[i][j] : 0.0);
        return text;
    }
};

inline SpeedFigures RecomputeSpeedFigures(const netgen::Network &net) {
    SpeedFigures e;
    for (const LinkStore &l : net.links) {
        const auto *i = std::find(std::begin(kRoadTypeCodes), std::end(kRoadTypeCodes), l.roadClass);
        const auto *j = std::find(std::begin(kWidthClassCodes), std::end(kWidthClassCodes), l.widthClass);
        if (i == std::end(kRoadTypeCodes) || j == std::end(kWidthClassCodes)) continue;
        e.Add(static_cast<int>(i - kRoadTypeCodes) + 1, static_cast<int>(j - kWidthClassCodes) + 1,
              std::max(l.speedAB, l.speedBA));
    }
    return e;
}

// The clipboard text as rows of tab-separated fields.
inline std::vector<std::vector<std::string>> TabRows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> fields;
        std::string line = text.substr(start, end - start);
        for (size_t p = 0;;) {
            size_t tab = line.find('\t', p);
            fields.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        rows.push_back(fields);
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return rows;
}

}  // namespace kvr::test
