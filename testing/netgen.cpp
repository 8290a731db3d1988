/*
 * Builds a synthetic road network from a seed, the same network each time for the same options.
 * Builder lays a jittered grid of points in prefecture bands, with twin points on band borders. It
 * then adds highway rows, an optional junction road, ferries and unreachable islands, and Emit
 * turns the points and links into NodeStore and LinkStore records. Break damages those records for
 * the chosen defect, and Run then derives the expected graph (live links plus one dummy link per
 * live twin pair) unless the defect makes the build fail. WriteWorkFiles and WriteExpected put the
 * records, the settings and the expected lines on disk; the steps in Run must keep their order,
 * because most of them draw from the one Random stream.
 */
#include "testing/netgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "formats/network_files.h"

namespace kvr::netgen {
namespace {

// SplitMix64: the same numbers on every platform and library.
class Random {
public:
    // The state is derived from the seed by a multiply and an add, so a seed of 0 still starts
    // from a nonzero state.
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Draws from hi - lo + 1 values and needs lo <= hi. For example, Range(-3000, 3000) picks one
    // of 6001 values.
    int64_t Range(int64_t lo, int64_t hi) {  // inclusive
        return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // True when Range(0, 99) falls below percent. Chance(3), for example, is true for 0, 1 or 2,
    // which is 3 draws in 100.
    bool Chance(int percent) { return Range(0, 99) < percent; }

private:
    uint64_t state_;
};

constexpr int kMaxDegree = 6;  // leaves room for a dummy link at twin points
constexpr int32_t kGridStep = 10000;  // millionths of a degree, about 1 km
constexpr int32_t kJitter = 3000;
// The grid origin in millionths of a degree. Cell (i, j) sits at kBaseX + i * kGridStep and kBaseY
// + j * kGridStep before jitter.
constexpr int32_t kBaseX = 128000000;
constexpr int32_t kBaseY = 24000000;
constexpr int kBands = 12;  // prefectures across the grid

// code comes from NextCode. twin is the index of the point at the same place in the neighbouring
// prefecture, or -1. degree counts the links AddLink has attached and is capped by kMaxDegree.
struct Point {
    int32_t x, y;
    int prefecture;
    int64_t code = 0;
    int64_t twin = -1;  // index of the twin point
    int degree = 0;
};

// prefecture is copied from end a and later picks the link's code numbering and its city code.
struct Link {
    int64_t a, b;  // point indexes
    uint16_t roadClass;
    uint16_t flagCode;
    int prefecture;
};

class Builder {
public:
    explicit Builder(const Options &options) : options_(options), random_(options.seed) {}

    Network Run();

private:
    // Returns the new point's index. Codes are numbered per prefecture in the order the points are
    // added.
    int64_t AddPoint(int32_t x, int32_t y, int prefecture) {
        Point p{x, y, prefecture};
        p.code = NextCode(prefecture, &node_ids_);
        points_.push_back(p);
        return static_cast<int64_t>(points_.size()) - 1;
    }
    // Refuses a link to itself, a link to a point that already has kMaxDegree links, and any link
    // whose ends share an X or a Y. This keeps every accepted link off a meridian and off a
    // parallel.
    bool CanLink(int64_t a, int64_t b) const {
        const Point &p = points_[a];
        const Point &q = points_[b];
        return a != b && p.degree < kMaxDegree && q.degree < kMaxDegree && p.x != q.x && p.y != q.y;
    }
    // Returns false and changes nothing when CanLink refuses the link or the pair is already
    // joined. joined_ stores (min, max), so a-b and b-a count as the same pair.
    bool AddLink(int64_t a, int64_t b, uint16_t road_class, uint16_t flag_code) {
        if (!CanLink(a, b)) return false;
        if (!joined_.insert({std::min(a, b), std::max(a, b)}).second) return false;  // no parallel links
        ++points_[a].degree;
        ++points_[b].degree;
        links_.push_back({a, b, road_class, flag_code, points_[a].prefecture});
        return true;
    }
    // Example with a 14-digit code length: the third id of prefecture 3 is 3 * 1000000000000 + 3 =
    // 3000000000003. An 18-digit length scales the prefecture by 10^16 instead. Nodes and links
    // each keep their own id map.
    int64_t NextCode(int prefecture, std::map<int, int64_t> *ids) {
        int64_t id = ++(*ids)[prefecture];
        return static_cast<int64_t>(prefecture) * (options_.codeLength == kCodeLength18 ? 10000000000000000LL
                                                                                          : 1000000000000LL) +
               id;
    }
    void MakeGrid();
    void MakeHighways();
    void MakeJunctionRoad();
    void MakeFerries();
    void MakeIslands();
    uint16_t SpeedFor(uint16_t road_class);
    Network Emit();

    Options options_;
    Random random_;
    std::vector<Point> points_;
    std::vector<Link> links_;
    std::map<int, int64_t> node_ids_, link_ids_;
    int64_t side_ = 0;
    // Holds the point index of cell (i, j) at j * side_ + i. The grid points are added first, so
    // their point index equals their cell index.
    std::vector<int64_t> grid_;  // point index of grid cell (i, j)
    std::set<std::pair<int64_t, int64_t>> joined_;
    std::vector<std::vector<int64_t>> highway_rows_;  // the highway points of each row, west to east
};

void Builder::MakeGrid() {
    // With 900 points, side_ is 30 and band is max(5, 30 / 12) = 5. That gives prefectures 1 to 6,
    // one for each five columns; from 60 columns upward band exceeds 5 and grows with side_.
    side_ = std::max<int64_t>(4, static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(options_.points)))));
    grid_.assign(side_ * side_, -1);
    auto cell = [this](int64_t i, int64_t j) -> int64_t & { return grid_[j * side_ + i]; };
    const int64_t band = std::max<int64_t>(5, side_ / kBands);
    for (int64_t j = 0; j < side_; ++j) {
        for (int64_t i = 0; i < side_; ++i) {
            // Jitter away from every earlier neighbour's X and Y, so no link is
            // ever exactly along a meridian or a parallel.
            int32_t x = 0, y = 0;
            // Only the west, south-west, south and south-east cells exist yet. After 100 clashing
            // attempts the last draw is kept as it is.
            for (int attempt = 0; attempt < 100; ++attempt) {
                x = kBaseX + static_cast<int32_t>(i) * kGridStep + static_cast<int32_t>(random_.Range(-kJitter, kJitter));
                y = kBaseY + static_cast<int32_t>(j) * kGridStep + static_cast<int32_t>(random_.Range(-kJitter, kJitter));
                bool clash = false;
                for (auto [di, dj] : {std::pair{-1, 0}, {-1, -1}, {0, -1}, {1, -1}}) {
                    int64_t ni = i + di, nj = j + dj;
                    if (ni < 0 || nj < 0 || ni >= side_) continue;
                    const Point &q = points_[cell(ni, nj)];
                    clash = clash || q.x == x || q.y == y;
                }
                if (!clash) break;
            }
            // Columns beyond kBands bands all fall into the last prefecture, kBands.
            int prefecture = 1 + static_cast<int>(std::min<int64_t>(i / band, kBands - 1));
            cell(i, j) = AddPoint(x, y, prefecture);
        }
    }
    // Border points: the first column of each band but the first has a twin in the
    // prefecture to the west, which takes the links from that side.
    std::vector<int64_t> west(points_.size(), -1);
    // With side_ 30 and band 5, columns 5, 10, 15, 20 and 25 of each row get a twin, 150 twins in
    // all. Each twin gets a new code in the prefecture one lower than its point.
    for (int64_t j = 0; j < side_; ++j) {
        for (int64_t i = band; i < side_; i += band) {
            if (i / band >= kBands) break;
            int64_t p = cell(i, j);
            int64_t t = AddPoint(points_[p].x, points_[p].y, points_[p].prefecture - 1);
            // west grows with points_, so indexes of twins added here stay in range for later
            // lookups.
            west.resize(points_.size(), -1);
            west[p] = t;
            points_[p].twin = t;
            points_[t].twin = p;
        }
    }
    // A link from column 4 (prefecture 1) east to a border point in column 5 (prefecture 2) ends
    // at that point's prefecture-1 twin instead. A link from the same prefecture keeps the border
    // point.
    auto end_for = [&](int64_t from, int64_t to) {
        // A link from the west side ends at the twin of a border point.
        if (to < static_cast<int64_t>(west.size()) && west[to] >= 0 &&
            points_[from].prefecture != points_[to].prefecture)
            return west[to];
        return to;
    };
    for (int64_t j = 0; j < side_; ++j) {
        for (int64_t i = 0; i < side_; ++i) {
            int64_t p = cell(i, j);
            // Drawing 3 to 7 and replacing 5 by 9 gives grid classes 3, 4, 6, 7 and 9.
            uint16_t road_class = static_cast<uint16_t>(random_.Range(3, 7));
            if (road_class == 5) road_class = 9;
            // One 3% draw sets the pay-road flag on both the east and the north link of this
            // point.
            uint16_t flag = random_.Chance(3) ? kPayRoadCode : 0;
            if (i + 1 < side_) AddLink(p, end_for(p, cell(i + 1, j)), road_class, flag);
            if (j + 1 < side_) AddLink(p, cell(i, j + 1), road_class, flag);
            // r 0 to 2 (30%) adds the south-west to north-east diagonal. r 3 or 4 (20%) adds the
            // north-west to south-east one. Otherwise no diagonal is added, and diagonals carry no
            // flag.
            if (i + 1 < side_ && j + 1 < side_) {
                int64_t r = random_.Range(0, 9);
                if (r < 3)
                    AddLink(p, end_for(p, cell(i + 1, j + 1)), road_class, 0);
                else if (r < 5)
                    AddLink(end_for(cell(i, j + 1), cell(i + 1, j)), cell(i, j + 1), road_class, 0);
            }
        }
    }
}

// Rows 10, 30, 50 and so on are used, so a 30-wide grid has a single highway row. In MSR layout,
// consecutive highway points join only within one prefecture, so the highway breaks at band
// borders.
void Builder::MakeHighways() {
    // Every 20th row carries a highway just north of it, with a node every 5 columns
    // and an IC link down to the grid.
    for (int64_t j = 10; j < side_; j += 20) {
        highway_rows_.emplace_back();
        int64_t previous = -1;
        for (int64_t i = 2; i < side_; i += 5) {
            int64_t below = grid_[j * side_ + i];
            const Point &g = points_[below];
            int64_t h = AddPoint(g.x + 1234, g.y + 4321, g.prefecture);
            AddLink(h, below, 3, kTollGateCode);
            highway_rows_.back().push_back(h);
            if (previous >= 0 && (!options_.msrLayout || points_[previous].prefecture == g.prefecture))
                AddLink(previous, h, static_cast<uint16_t>(random_.Range(1, 2)), random_.Chance(50) ? kHighwayCode : 0);
            previous = h;
        }
    }
}

// Needs two highway rows, which means side_ of at least 31. With 900 points no junction road is
// made. Each pair of rows gets two class-1 highway links through one new point in the south
// point's prefecture.
void Builder::MakeJunctionRoad() {
    // From the middle highway point of each row to that of the next row, through
    // a junction point halfway (east of both, so no link runs along a meridian).
    for (size_t r = 0; r + 1 < highway_rows_.size(); ++r) {
        const std::vector<int64_t> &south = highway_rows_[r], &north = highway_rows_[r + 1];
        if (south.empty() || north.empty()) continue;
        const int64_t a = south[south.size() / 2], b = north[std::min(north.size() - 1, south.size() / 2)];
        const Point &p = points_[a];
        const Point &q = points_[b];
        const int64_t mid = AddPoint(std::max(p.x, q.x) + 2345, (p.y + q.y) / 2 + 17, p.prefecture);
        AddLink(a, mid, 1, kHighwayCode);
        AddLink(mid, b, 1, kHighwayCode);
    }
}

// One ferry per 20 rows of grid, and at least one. a comes from the west half of the columns and b
// from the east half. When AddLink refuses the pair, that ferry is dropped without a retry.
void Builder::MakeFerries() {
    int ferries = static_cast<int>(std::max<int64_t>(1, side_ / 20));
    for (int f = 0; f < ferries; ++f) {
        int64_t a = grid_[random_.Range(0, side_ - 1) * side_ + random_.Range(0, side_ / 2)];
        int64_t b = grid_[random_.Range(0, side_ - 1) * side_ + random_.Range(side_ / 2, side_ - 1)];
        // Within one prefecture: a point of a's own grid column (grid points are
        // numbered by cell), which is in its band.
        if (options_.msrLayout && points_[a].prefecture != points_[b].prefecture)
            b = grid_[random_.Range(0, side_ - 1) * side_ + (a % side_)];
        AddLink(a, b, 9, kFerryCode);
    }
}

// All islands are in prefecture 47. Their offsets keep every X and Y distinct, so CanLink accepts
// the links. Only the first island closes into a triangle; the other two are two-link paths.
void Builder::MakeIslands() {
    // Small components that no road reaches, east of the grid.
    for (int k = 0; k < 3; ++k) {
        int32_t x0 = 152000000 + k * 300000;
        int32_t y0 = 43000000 + k * 250000;
        int64_t a = AddPoint(x0, y0, 47);
        int64_t b = AddPoint(x0 + 7001, y0 + 3003, 47);
        int64_t c = AddPoint(x0 + 2502, y0 + 9007, 47);
        AddLink(a, b, 7, 0);
        AddLink(b, c, 7, 0);
        if (k == 0) AddLink(c, a, 9, 0);
    }
}

// Classes 4 and 6 share a range. Every class not listed, 9 among them, takes the lowest range.
uint16_t Builder::SpeedFor(uint16_t road_class) {
    switch (road_class) {
    case 1: return static_cast<uint16_t>(random_.Range(800, 1000));
    case 2: return static_cast<uint16_t>(random_.Range(600, 800));
    case 3: return static_cast<uint16_t>(random_.Range(500, 600));
    case 4:
    case 6: return static_cast<uint16_t>(random_.Range(400, 500));
    case 7: return static_cast<uint16_t>(random_.Range(300, 400));
    default: return static_cast<uint16_t>(random_.Range(150, 300));
    }
}

double CodeField(int64_t value, int32_t code_length) { return MakeCode(value, code_length); }

Network Builder::Emit() {
    Network net;
    const int32_t cl = options_.codeLength;
    // Link records, and each point's links in the order they were attached.
    std::vector<std::vector<int64_t>> attached(points_.size());
    std::vector<int64_t> link_codes(links_.size());
    net.links.reserve(links_.size());
    for (size_t k = 0; k < links_.size(); ++k) {
        const Link &link = links_[k];
        const Point &a = points_[link.a];
        const Point &b = points_[link.b];
        LinkStore r{};
        link_codes[k] = NextCode(link.prefecture, &link_ids_);
        r.linkCode = CodeField(link_codes[k], cl);
        r.nodeCodeA = CodeField(a.code, cl);
        r.nodeCodeB = CodeField(b.code, cl);
        // Gives prefecture * 1000 + 1 to 31. For example, prefecture 3 yields 3001 to 3031, so
        // cityCode / 1000 recovers the prefecture for the MSR sort.
        r.cityCode = link.prefecture * 1000 + 1 + static_cast<int32_t>(random_.Range(0, 30));
        // Some directions were left to the default speed in the source; one-way
        // sections have no passage one way.
        r.speedAB = random_.Chance(10) ? options_.defaultSpeedA : SpeedFor(link.roadClass);
        r.speedBA = random_.Chance(10) ? options_.defaultSpeedB : SpeedFor(link.roadClass);
        // 5% of non-highway, non-ferry links become one-way by a zero speed in one direction. The
        // highwaySpeed override below runs after this and replaces both speeds of highway and
        // toll-gate links.
        if (link.roadClass > 2 && link.flagCode != kFerryCode && random_.Chance(5)) {
            if (random_.Chance(50))
                r.speedAB = 0;
            else
                r.speedBA = 0;
        }
        if (options_.highwaySpeed != 0 && (link.roadClass <= 2 || link.flagCode == kTollGateCode))
            r.speedAB = r.speedBA = options_.highwaySpeed;
        // Rounded metres are clamped to 1 to 65535 so the length fits the 16-bit field. Two points
        // only a few centimetres apart still get a length of 1.
        double metres = std::round(GeodesicMetres(a.x, a.y, b.x, b.y));
        r.length = static_cast<uint16_t>(std::clamp(metres, 1.0, 65535.0));
        r.roadClass = link.roadClass;
        r.widthClass = static_cast<uint16_t>(random_.Range(1, 4));
        r.linkType = static_cast<uint16_t>(random_.Range(1, 3));
        r.sourceNote = static_cast<uint16_t>(random_.Range(0, 9));
        r.roadFlagCode = link.flagCode;
        net.links.push_back(r);
        attached[link.a].push_back(static_cast<int64_t>(k));
        attached[link.b].push_back(static_cast<int64_t>(k));
    }
    // Point records, each twin pair in a random order in the file.
    std::vector<int64_t> order;
    order.reserve(points_.size());
    std::vector<bool> placed(points_.size(), false);
    // Twin points are added after the grid, so a border point is reached first. It places its twin
    // just before (50%) or just after itself, and the twin is skipped when the loop reaches it.
    for (size_t p = 0; p < points_.size(); ++p) {
        if (placed[p]) continue;
        int64_t t = points_[p].twin;
        if (t >= 0 && !placed[t] && random_.Chance(50)) {
            order.push_back(t);
            placed[t] = true;
        }
        order.push_back(static_cast<int64_t>(p));
        placed[p] = true;
        if (t >= 0 && !placed[t]) {
            order.push_back(t);
            placed[t] = true;
        }
    }
    // The stable sort keeps the order within each prefecture. A twin lies in the prefecture below
    // its point, so the two of a pair end up in different runs.
    if (options_.msrLayout) {
        std::stable_sort(order.begin(), order.end(),
                         [this](int64_t p, int64_t q) { return points_[p].prefecture < points_[q].prefecture; });
        std::stable_sort(net.links.begin(), net.links.end(),
                         [](const LinkStore &l, const LinkStore &m) { return l.cityCode / 1000 < m.cityCode / 1000; });
    }
    net.nodes.reserve(order.size());
    for (int64_t p : order) {
        const Point &pt = points_[p];
        NodeStore r{};
        r.nodeCode = CodeField(pt.code, cl);
        // 0 marks a point with no twin; Break and Run test it with IsZeroCode.
        r.twinCode = pt.twin >= 0 ? CodeField(points_[pt.twin].code, cl) : 0.0;
        r.pointType = static_cast<uint16_t>(random_.Range(1, 5));
        r.x = pt.x;
        r.y = pt.y;
        // Link codes fill the slots in attach order. Slots beyond the attached links stay zero,
        // and links beyond kSlotCount are dropped.
        for (size_t s = 0; s < attached[p].size() && s < kSlotCount; ++s) r.linkCode[s] = CodeField(link_codes[attached[p][s]], cl);
        net.nodes.push_back(r);
    }
    return net;
}

// The defect of a broken variant, made in the records; returns the point that
// lost its slots' room (kFullSlots) or -1.
void Break(Network &net, const Options &options, Random &random, std::set<int64_t> *dead_links,
           int64_t *full_point) {
    const int32_t cl = options.codeLength;
    auto value = [cl](double code) { return CodeValue(code, cl); };
    // kTruncatedRecord changes no record, because WriteWorkFiles applies it. The duplicate defects
    // copy the code of node 1 or link 2 into a record in the middle, and set buildFails so Run
    // returns no expected graph.
    switch (options.defect) {
    case Defect::kNone:
    case Defect::kTruncatedRecord:
        break;
    case Defect::kDuplicateNode:
        net.nodes[net.nodes.size() / 2].nodeCode = net.nodes[1].nodeCode;
        net.buildFails = true;
        break;
    case Defect::kDuplicateLink:
        net.links[net.links.size() / 2].linkCode = net.links[2].linkCode;
        net.buildFails = true;
        break;
    // Moves the node a third of the way through the file to (0, 0). Every link naming it is marked
    // dead and left out of the expected graph.
    case Defect::kPointAtZero: {
        NodeStore &p = net.nodes[net.nodes.size() / 3];
        p.x = 0;
        p.y = 0;
        for (const LinkStore &l : net.links)
            if (value(l.nodeCodeA) == value(p.nodeCode) || value(l.nodeCodeB) == value(p.nodeCode))
                dead_links->insert(value(l.linkCode));
        break;
    }
    // Sets the B end of the link a quarter of the way through the file to A's value plus
    // 900000000, and marks the link dead.
    case Defect::kMissingEnd: {
        LinkStore &l = net.links[net.links.size() / 4];
        l.nodeCodeB = MakeCode(CodeValue(l.nodeCodeA, cl) + 900000000, cl);
        dead_links->insert(value(l.linkCode));
        break;
    }
    // Only the first node in file order that has a twin is changed. Each empty slot gets a code of
    // the node's value plus 800000000 plus 1, 2 and so on, and full_point records its file index.
    case Defect::kFullSlots:
        for (size_t i = 0; i < net.nodes.size(); ++i) {
            NodeStore &p = net.nodes[i];
            if (IsZeroCode(p.twinCode, cl)) continue;
            int k = 0;
            for (double &c : p.linkCode)
                if (IsZeroCode(c, cl)) c = MakeCode(CodeValue(p.nodeCode, cl) + 800000000 + (++k), cl);
            *full_point = static_cast<int64_t>(i);
            break;
        }
        break;
    }
    (void)random;
}

}  // namespace

// Haversine distance on a sphere of radius 6371008.8 m, with inputs in millionths of a degree.
// min(1.0, ...) keeps asin in its domain against rounding. Example: 10000 millionths north to
// south gives about 1112 m.
double GeodesicMetres(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    constexpr double kRadius = 6371008.8;
    constexpr double kRad = 3.14159265358979323846 / 180.0 / 1e6;
    double la1 = y1 * kRad, la2 = y2 * kRad;
    double dla = la2 - la1, dlo = (x2 - x1) * kRad;
    double h = std::sin(dla / 2) * std::sin(dla / 2) + std::cos(la1) * std::cos(la2) * std::sin(dlo / 2) * std::sin(dlo / 2);
    return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

Network Builder::Run() {
    MakeGrid();
    MakeHighways();
    if (options_.junctionRoad) MakeJunctionRoad();
    MakeFerries();
    MakeIslands();
    Network net = Emit();

    std::set<int64_t> dead_links;
    int64_t full_point = -1;
    Break(net, options_, random_, &dead_links, &full_point);
    // A build expected to fail has an empty expected list.
    if (net.buildFails) return net;

    // The expected graph: live links with their slot times, then one dummy link
    // per twin pair, made by whichever of the pair comes first in the file.
    const int32_t cl = options_.codeLength;
    std::map<int64_t, size_t> node_at;
    for (size_t i = 0; i < net.nodes.size(); ++i) node_at[CodeValue(net.nodes[i].nodeCode, cl)] = i;
    for (const LinkStore &l : net.links) {
        int64_t code = CodeValue(l.linkCode, cl);
        if (dead_links.count(code)) continue;
        // Classes 1 and 2, or the highway code, give kHighway. Each other road flag code adds its
        // own bit.
        uint8_t flag = (l.roadClass == 1 || l.roadClass == 2) ? road_flag::kHighway : 0;
        if (l.roadFlagCode == kHighwayCode) flag |= road_flag::kHighway;
        if (l.roadFlagCode == kPayRoadCode) flag |= road_flag::kPayRoad;
        if (l.roadFlagCode == kFerryCode) flag |= road_flag::kFerry;
        if (l.roadFlagCode == kTollGateCode) flag |= road_flag::kTollGate;
        net.expected.push_back({code, CodeValue(l.nodeCodeA, cl), CodeValue(l.nodeCodeB, cl), l.length, flag,
                                SlotTime(l.length, l.speedAB), SlotTime(l.length, l.speedBA)});
    }
    // A point stays live when some section names it and it is not at (0,0).
    std::set<int64_t> named;
    for (const LinkStore &l : net.links) {
        named.insert(CodeValue(l.nodeCodeA, cl));
        named.insert(CodeValue(l.nodeCodeB, cl));
    }
    // A node is live when it is in the file, some link in the file names it (dead links included)
    // and it is not at (0, 0).
    auto live = [&](int64_t code) {
        auto at = node_at.find(code);
        if (at == node_at.end() || !named.count(code)) return false;
        const NodeStore &p = net.nodes[at->second];
        return p.x != 0 || p.y != 0;
    };
    std::set<std::pair<int64_t, int64_t>> paired;
    int64_t dummies = 0;
    // Both points of the pair must be live. paired keeps the second point of a pair from adding
    // another dummy, and dummy numbers follow file order. In the kFullSlots defect, the direction
    // leaving the full point is marked kNotSlotted: timeAB when it is this record, timeBA when it
    // is the twin.
    for (size_t i = 0; i < net.nodes.size(); ++i) {
        const NodeStore &p = net.nodes[i];
        if (IsZeroCode(p.twinCode, cl)) continue;
        int64_t a = CodeValue(p.nodeCode, cl), b = CodeValue(p.twinCode, cl);
        if (!live(a) || !live(b)) continue;
        if (!paired.insert({std::min(a, b), std::max(a, b)}).second) continue;
        ExpectedLink d{CodeValue(DummyLinkCode(++dummies, cl), cl), a, b, 0, 0, 0, 0};
        if (full_point == static_cast<int64_t>(i)) d.timeAB = kNotSlotted;
        if (full_point >= 0 && node_at[b] == static_cast<size_t>(full_point)) d.timeBA = kNotSlotted;
        net.expected.push_back(d);
    }
    // Sorted by ExpectedLink's own ordering, so the list does not follow record order.
    std::sort(net.expected.begin(), net.expected.end());
    return net;
}

// A fresh Builder per call, so equal options give equal networks.
Network Generate(const Options &options) { return Builder(options).Run(); }

std::string SettingsPath(const std::string &folder) { return folder + "/build.ini"; }

namespace {

bool WriteBytes(const std::string &path, const void *data, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    return static_cast<bool>(out);
}

// Lines end with CR LF.
bool WriteText(const std::string &path, const std::vector<std::string> &lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines) out << line << "\r\n";
    return static_cast<bool>(out);
}

}  // namespace

// Stops at the first failed write because of the ok && chain, so later files are then not written.
// The truncated-record defect appends 50 bytes, three nonzero then zeros, after the whole node
// records.
bool WriteWorkFiles(const Network &network, const Options &options, const std::string &folder) {
    std::string nodes = folder + "/" + kNodeStoreFile;
    bool ok = WriteBytes(nodes, network.nodes.data(), network.nodes.size() * sizeof(NodeStore));
    if (ok && options.defect == Defect::kTruncatedRecord) {
        std::ofstream out(nodes, std::ios::binary | std::ios::app);
        char partial[50] = {1, 2, 3};
        out.write(partial, sizeof partial);
        ok = static_cast<bool>(out);
    }
    ok = ok && WriteBytes(folder + "/" + kLinkStoreFile, network.links.data(), network.links.size() * sizeof(LinkStore));
    char code_length[32];
    // The same CODELENGTH line goes into both the road definition file and build.ini.
    std::snprintf(code_length, sizeof code_length, "CODELENGTH=%d", options.codeLength);
    ok = ok && WriteText(folder + "/" + kLinkDefFile,
                         {"; Road Definition File for KVRLIB40", "; Created by the network generator", "[TOLLROAD]",
                          "NUMDEF=2", "DEF01=01", "DEF02=02", "[ROADFLAG]", "HIGHWAY=1", "PAYROAD=2", "FERRY=3",
                          "RAILROAD=4", "AIR=5", "TOLLGATE=6", "SHIP=7", "ICWEIGHT=0", "RTWEIGHT=0",
                          "RTWEIGHT_RIGHT=45", "RTWEIGHT_LEFT=135", "[SYSTEM]", code_length});
    char speed_a[32], speed_b[32];
    std::snprintf(speed_a, sizeof speed_a, "SPEEDA=%u", options.defaultSpeedA);
    std::snprintf(speed_b, sizeof speed_b, "SPEEDB=%u", options.defaultSpeedB);
    ok = ok && WriteText(SettingsPath(folder), {"[SYSTEM]", "SILENTMODE=1", "BUILDMETHOD=M", code_length, "[FOLDER]",
                                                "CALCMAPDIR=" + folder, "[DEFAULTSPEED]", speed_a, speed_b});
    return ok;
}

// Seven comma-separated fields: link code, A code, B code, length, road flag, then the A-to-B and
// B-to-A times.
std::string ExpectedLine(const ExpectedLink &l) {
    char line[200];
    std::snprintf(line, sizeof line, "%lld,%lld,%lld,%u,%u,%d,%d", static_cast<long long>(l.code),
                  static_cast<long long>(l.codeA), static_cast<long long>(l.codeB), l.length, l.roadFlag, l.timeAB,
                  l.timeBA);
    return line;
}

// One CR LF line per expected link, in the sorted order Run left.
bool WriteExpected(const Network &network, const std::string &path) {
    std::vector<std::string> lines;
    lines.reserve(network.expected.size());
    for (const ExpectedLink &l : network.expected) lines.push_back(ExpectedLine(l));
    return WriteText(path, lines);
}

}  // namespace kvr::netgen
