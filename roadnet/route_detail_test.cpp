// The route detail through the exports on a network built from generated KVR
// sources with link shapes: the points of random routes, forward, reverse and
// under traffic rules, equal the generator's own shapes of the route's links
// joined end to end, in one page and in pages of several sizes, and the count
// agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KVRLIB40.h"
#include "formats/real_code.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/shape_files.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

constexpr double kDummyLinks = 99000000000000.0;

using Point = std::pair<double, double>;
using Points = std::vector<Point>;

// A detail or list call: (object, destination, count, out, continue).
using ListFn = int32_t (*)(LibObject *, double, int32_t *, double *, int32_t);

// The entries of one listing until it stops returning 1; pages[k] the doubles of call k.
std::vector<std::vector<double>> Pages(ListFn list, LibObject *o, double to, int32_t capacity, int32_t per_entry,
                                       int32_t *last_result) {
    std::vector<std::vector<double>> pages;
    for (int call = 0; call < 10000; ++call) {
        std::vector<double> out(static_cast<size_t>(capacity * per_entry));
        int32_t count = capacity;
        *last_result = list(o, to, &count, out.data(), call == 0 ? 0 : 1);
        if (*last_result == 2) break;
        out.resize(static_cast<size_t>(count * per_entry));
        pages.push_back(out);
        if (*last_result != 1) break;
    }
    return pages;
}

Points AsPoints(const std::vector<double> &xy) {
    Points p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) p.emplace_back(xy[i], xy[i + 1]);
    return p;
}

class RouteDetail : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        netgen::Options options;
        options.points = 1500;
        options.seed = 23;
        const netgen::Network net = netgen::Generate(options);
        netgen::Extras extras = netgen::GenerateExtras(net, options);
        extras.oneWays.clear();
        ASSERT_TRUE(BuildShapedNetwork(net, extras, options, Folder("kvr"), &folder_));
        // The shape the generator wrote for each link, from its node A to its node B.
        std::map<int64_t, const NodeStore *> node_of;
        for (const NodeStore &p : net.nodes) node_of[CodeValue(p.nodeCode, options.codeLength)] = &p;
        for (const LinkStore &l : net.links) {
            const auto a = node_of.find(CodeValue(l.nodeCodeA, options.codeLength));
            const auto b = node_of.find(CodeValue(l.nodeCodeB, options.codeLength));
            if (a == node_of.end() || b == node_of.end()) continue;
            Points &shape = shapes_[CodeValue(l.linkCode, options.codeLength)];
            for (auto [x, y] : netgen::ShapeBetween(a->second->x, a->second->y, b->second->x, b->second->y,
                                                    CodeValue(l.linkCode, options.codeLength))) {
                shape.emplace_back(x / 1000000.0, y / 1000000.0);
            }
        }
        code_length_ = options.codeLength;
    }

    // The generator's shapes of the links joined from the first node's point,
    // each turned to start where the one before ended; a point shared by two
    // links appears once.
    Points Expected(const Point &start, const std::vector<double> &links) const {
        Points out;
        Point at = start;
        for (const double code : links) {
            // The builder's dummy links (between twin points) have no shape.
            if (code >= kDummyLinks) continue;
            const auto found = shapes_.find(CodeValue(code, code_length_));
            if (found == shapes_.end()) {
                ADD_FAILURE() << "no shape for " << code;
                continue;
            }
            Points shape = found->second;
            if (shape.front() != at) std::reverse(shape.begin(), shape.end());
            EXPECT_EQ(shape.front(), at) << "link " << code << " does not continue the route";
            out.insert(out.end(), shape.begin() + (out.empty() ? 0 : 1), shape.end());
            at = shape.back();
        }
        return out;
    }

    std::string folder_;
    std::map<int64_t, Points> shapes_;
    int32_t code_length_ = 14;
};

TEST_F(RouteDetail, PointsFollowTheLinkShapesOfTheRoute) {
    struct Kind {
        const char *name;
        uint32_t mode, flags, countFlags;
        bool trf;
        ListFn points, links;
    };
    const Kind kinds[] = {
        {"forward", 0x1000, 0, 0x800, false, KVR50_DDIJ_GetCalcRouteXY, KVR50_DDIJ_GetCalcRouteLink},
        {"reverse", 0x1000, 0x1000, 0x800, false, KVR50_DDIJ_GetCalcRouteXY, KVR50_DDIJ_GetCalcRouteLink},
        {"traffic rules", 0x2000, 0, 0x900, true, KVR50_DDIJ_GetCalcRouteXYTrf, KVR50_DDIJ_GetCalcRouteLinkTrf},
    };
    std::mt19937 rng(5);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, kind.mode), 1) << LogText();
        ASSERT_NE(o->lpShape, nullptr);
        int checked = 0;
        for (int trial = 0; trial < 40 && checked < 10; ++trial) {
            const double from = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % o->lnCalcNode));
            const double to = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % o->lnCalcNode));
            ASSERT_EQ(kind.trf ? KVR50_DDIJ_CalcRouteTrf(o, from, -1.0, 0) : KVR50_DDIJ_CalcFullRoute(o, from, kind.flags),
                      1);
            const bool reached = kind.trf ? KVR50_DDIJ_GetCalcDSecTimeTrf(o, to) < 0x40000000
                                          : KVR50_DDIJ_GetCalcDSecTime(o, to) < 0x40000000;
            if (!reached || from == to) continue;
            int32_t result = 0;
            const Points nodes = AsPoints(Pages(kind.points, o, to, 1 << 15, 2, &result).at(0));
            const std::vector<double> links = Pages(kind.links, o, to, 1 << 15, 1, &result).at(0);
            ASSERT_GE(links.size(), 1u);
            const Points expected = Expected(nodes.front(), links);
            ASSERT_EQ(expected.back(), nodes.back());
            EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o, to, kind.countFlags), static_cast<int32_t>(expected.size()));
            // One page.
            const auto whole = Pages(KVR50_DDIJ_GetCalcRouteDetail, o, to, 1 << 15, 2, &result);
            EXPECT_EQ(result, 0);
            ASSERT_EQ(whole.size(), 1u);
            EXPECT_EQ(AsPoints(whole[0]), expected);
            // Pages of whole links: a page that begins where the page before
            // ended repeats that point.
            for (const int32_t capacity : {6, 7, 11, 25}) {
                SCOPED_TRACE(capacity);
                const auto pages = Pages(KVR50_DDIJ_GetCalcRouteDetail, o, to, capacity, 2, &result);
                EXPECT_EQ(result, 0);
                Points joined;
                for (const std::vector<double> &page : pages) {
                    const Points p = AsPoints(page);
                    ASSERT_FALSE(p.empty());
                    EXPECT_LE(p.size(), static_cast<size_t>(capacity));
                    const size_t skip = !joined.empty() && p.front() == joined.back() ? 1 : 0;
                    joined.insert(joined.end(), p.begin() + static_cast<std::ptrdiff_t>(skip), p.end());
                }
                EXPECT_EQ(joined, expected);
            }
            ++checked;
        }
        EXPECT_GE(checked, 5);
        KVR50_ADMN_DeleteLibObject(o);
    }
}


// Everything the route's lists and detail give a caller: each call's result and
// entries, the point count, and what they logged.
struct Listing {
    std::vector<int32_t> results;
    std::vector<std::vector<double>> pages;
    int32_t count = 0;
    std::string log;
    bool operator==(const Listing &) const = default;
};

// Reading the route's links ahead, many together, gives what looking each link
// up alone gives, with the tables read from their files or held in memory, and
// with files cut short or rewritten after the network was loaded (what was read
// before is not kept).
TEST_F(RouteDetail, ReadingAheadGivesWhatLinkByLinkReadsGive) {
    // Rewrites a file in place (the open handles still read it) with other bytes.
    auto rewrite = [](const std::string &path) {
        std::string bytes = weq::test::ReadAll(path);
        std::rotate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 3), bytes.end());
        std::FILE *f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    };
    auto cut = [](const std::string &path) {
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2 + 5);
    };
    struct Case {
        const char *name;
        uint32_t mode;  // 0x800: the link tables in memory
        const char *file;
        void (*damage)(const std::string &);
    };
    const Case cases[] = {
        {"tables in files", 0x1000, nullptr, nullptr},
        {"tables in memory", 0x1800, nullptr, nullptr},
        {"node links cut short", 0x1000, "nodelink.idx", +cut},
        {"link codes cut short", 0x1000, "mapdraw.dat", +cut},
        {"shape points cut short", 0x1000, "shapedat.dat", +cut},
        {"link codes rewritten", 0x1000, "mapdraw.dat", +rewrite},
        {"shape points rewritten", 0x1000, "shapedat.dat", +rewrite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(std::string("copy_") + std::to_string(&c - cases));
        std::filesystem::copy(folder_, folder);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, c.mode), 1) << LogText();
        ASSERT_NE(o->lpShape, nullptr);
        if (c.damage != nullptr) c.damage(folder + "/" + c.file);
        std::mt19937 rng(41);
        for (int trial = 0; trial < 6; ++trial) {
            const double from = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % o->lnCalcNode));
            const double to = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % o->lnCalcNode));
            ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, from, 0), 1);
            Listing listings[2];
            for (const bool ahead : {true, false}) {
                const bool before = SetRouteReadAheadForTest(ahead);
                Listing &l = listings[ahead ? 0 : 1];
                const size_t logged = LogText().size();
                auto add = [&](ListFn list, int32_t capacity, int32_t per_entry) {
                    int32_t result = 0;
                    for (std::vector<double> &page : Pages(list, o, to, capacity, per_entry, &result))
                        l.pages.push_back(std::move(page));
                    l.results.push_back(result);
                };
                for (const int32_t capacity : {1 << 15, 3, 7}) {
                    add(KVR50_DDIJ_GetCalcRouteLink, capacity, 1);
                    add(KVR50_DDIJ_GetCalcRouteNodeLink, capacity, 1);
                }
                for (const int32_t capacity : {1 << 15, 6, 11}) add(KVR50_DDIJ_GetCalcRouteDetail, capacity, 2);
                l.count = KVR50_DDIJ_CountCalcRoutePoint(o, to, 0x800);
                l.log = LogText().substr(logged);
                SetRouteReadAheadForTest(before);
            }
            EXPECT_EQ(listings[0], listings[1]) << "route " << trial;
            EXPECT_FALSE(listings[0].pages.empty());
        }
        KVR50_ADMN_DeleteLibObject(o);
    }
}

}  // namespace
}  // namespace kvr::test
