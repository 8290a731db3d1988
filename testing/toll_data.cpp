/*
 * Builds generated toll data for tests from a generated network. ModelOf derives a TollModel: one
 * closed road per highway system, with an IC at the first end of each toll-gate link and the
 * shortest highway km between the ICs of a system, plus one open pay road whose barriers charge a
 * flat fare. TablesOf turns that model into fare records, and WriteTollTables stores them as raw
 * record files with a PayData info file. TollTrips picks test trips and TollOracle recomputes the
 * fares expected along a route, both from the same model. Each random choice comes from the seed
 * passed in, so one seed always gives the same data.
 */
#include "testing/toll_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <set>

#include "formats/real_code.h"

namespace kvr::test {
namespace {

// Zero-fills the whole field, then copies at most size - 1 bytes, so the field always ends in a
// NUL and longer text is cut: with size 8, "ABCDEFGHIJ" is stored as "ABCDEFG".
void CopyText(char *to, size_t size, const std::string &text) {
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(text.size(), size - 1));
}

// Writes the records byte for byte as they lie in memory, with no header, replacing any old file;
// an empty vector leaves an empty file. The result is the stream's state after the write.
template <class T>
bool WriteRecords(const std::string &path, const std::vector<T> &records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T)));
    return static_cast<bool>(out);
}

}  // namespace

// Keys longer than their fields are cut by CopyText, so two long keys can end up equal.
FareLink MakeFareLink(double code, const std::string &key1, const std::string &key2, int16_t type, uint8_t flag) {
    FareLink l{};
    l.linkCode = code;
    CopyText(l.key1, sizeof l.key1, key1);
    CopyText(l.key2, sizeof l.key2, key2);
    l.icType = type;
    l.icFlag = flag;
    return l;
}

FareName MakeFareName(const std::string &road, const std::string &ic, double x, double y) {
    FareName n{};
    n.x = x;
    n.y = y;
    CopyText(n.roadName, sizeof n.roadName, road);
    CopyText(n.icName, sizeof n.icName, ic);
    return n;
}

FareTwo MakeFareTwo(const std::string &a1, const std::string &a2, const std::string &b1, const std::string &b2,
                    const FareValues &fares, double distance) {
    FareTwo r{};
    CopyText(r.fromKey1, sizeof r.fromKey1, a1);
    CopyText(r.fromKey2, sizeof r.fromKey2, a2);
    CopyText(r.toKey1, sizeof r.toKey1, b1);
    CopyText(r.toKey2, sizeof r.toKey2, b2);
    r.fares = fares;
    r.distance = distance;
    return r;
}

FareThree MakeFareThree(const std::string &key1, const std::string &key2, const FareValues &fares, double distance) {
    FareThree r{};
    CopyText(r.key1, sizeof r.key1, key1);
    CopyText(r.key2, sizeof r.key2, key2);
    r.fares = fares;
    r.distance = distance;
    return r;
}

// Counts runs of consecutive pairs with the same 8-byte from keys, so the pairs must already be
// grouped by from key. Keys X, X, Y give {X, first 0, count 2} and {Y, first 2, count 1}.
std::vector<FareTwoIndex> IndexOfPairs(const std::vector<FareTwo> &pairs) {
    std::vector<FareTwoIndex> index;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!index.empty() && std::memcmp(index.back().key1, pairs[i].fromKey1, 8) == 0 &&
            std::memcmp(index.back().key2, pairs[i].fromKey2, 8) == 0) {
            ++index.back().count;
            continue;
        }
        FareTwoIndex e{};
        std::memcpy(e.key1, pairs[i].fromKey1, 8);
        std::memcpy(e.key2, pairs[i].fromKey2, 8);
        e.first = static_cast<int32_t>(i);
        e.count = 1;
        index.push_back(e);
    }
    return index;
}

bool WritePayDataInf(const std::string &folder, const std::string &result) {
    std::ofstream out(folder + "/" + kPayDataInfFile, std::ios::binary | std::ios::trunc);
    // The first line is fixed text; only the Result value changes between calls.
    out << "Set PayData on 2017/11/24 09:05:03\r\n[SYSTEM]\r\nDataFrom=generated\r\nResult=" << result << "\r\n";
    return static_cast<bool>(out);
}

bool WriteTollTables(const std::string &folder, const TollTables &t, bool inf) {
    // The && chain stops at the first table that fails, leaving the later files unwritten.
    bool ok = WriteRecords(folder + "/" + kFareTwoFile, t.pairs) &&
              WriteRecords(folder + "/" + kFareTwoIndexFile, t.index) &&
              WriteRecords(folder + "/" + kFareThreeFile, t.flats) && WriteRecords(folder + "/" + kFareLinkFile, t.links) &&
              WriteRecords(folder + "/" + kFareNameFile, t.names);
    // The info file is written only when every table was written and `inf` asks for it.
    if (ok && inf) ok = WritePayDataInf(folder, "OK");
    return ok;
}

// The yen are base + perKm × km, times the class factor, rounded to the nearest 10. With base 150,
// perKm 24, km 0.3 and a factor of 1: 157.2 gives llround(15.72) = 16, so 160.
int32_t TollModel::Fare(const TollRoad &road, double km, int klass) {
    const double yen = (road.base + road.perKm * km) * kClassFactor[static_cast<size_t>(klass)];
    return static_cast<int32_t>(std::llround(yen / 10.0) * 10);
}

FareValues TollModel::Fares(int road, double km) const {
    const TollRoad &r = roads[static_cast<size_t>(road)];
    // The five class fares in class order, then the km in tenths: 12.34 km gives 123.
    return {Fare(r, km, 0), Fare(r, km, 1), Fare(r, km, 2), Fare(r, km, 3), Fare(r, km, 4),
            static_cast<int32_t>(std::llround(km * 10.0))};
}

const TollIc *TollModel::Find(double link_code) const {
    // A linear search that returns the first IC whose code is exactly equal.
    for (const TollIc &ic : ics)
        if (ic.linkCode == link_code) return &ic;
    return nullptr;
}

double TollModel::PairKm(double code_a, double code_b) const {
    // The smaller code is always the first half of the key, so either order of the two codes finds
    // the same entry; -1 means no highway way is known.
    const auto found = pairKm.find({std::min(code_a, code_b), std::max(code_a, code_b)});
    return found == pairKm.end() ? -1.0 : found->second;
}

namespace {

// Union-find over codes.
struct Sets {
    // Find adds an unseen code as its own root and halves the path as it climbs; Join puts a's
    // root under b's.
    std::map<int64_t, int64_t> parent;
    int64_t Find(int64_t c) {
        if (!parent.count(c)) parent[c] = c;
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    }
    void Join(int64_t a, int64_t b) { parent[Find(a)] = Find(b); }
};

}  // namespace

TollModel ModelOf(const netgen::Network &network, int32_t code_length, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::map<int64_t, std::pair<int32_t, int32_t>> at;  // node code -> x, y
    // Node coordinates by code value; a repeated code keeps the last node's.
    for (const NodeStore &n : network.nodes) at[CodeValue(n.nodeCode, code_length)] = {n.x, n.y};
    auto value = [&](double code) { return CodeValue(code, code_length); };

    // Highway points: the first end of each IC link. Rows: chains of highway links
    // between them; systems: everything the highway links join.
    std::vector<const LinkStore *> ic_links;
    std::set<int64_t> highway_points;
    for (const LinkStore &l : network.links)
        if (l.roadFlagCode == netgen::kTollGateCode) {
            ic_links.push_back(&l);
            highway_points.insert(value(l.nodeCodeA));
        }
    Sets rows, systems;
    std::map<int64_t, std::vector<std::pair<int64_t, double>>> adjacent;  // over highway links, km
    for (const LinkStore &l : network.links) {
        // Only road classes up to 2 count as highway. Systems join the ends of each such link,
        // rows join only links between two highway points, and the km graph holds both directions,
        // with lengths in metres turned into km.
        if (l.roadClass > 2) continue;
        const int64_t a = value(l.nodeCodeA), b = value(l.nodeCodeB);
        systems.Join(a, b);
        if (highway_points.count(a) && highway_points.count(b)) rows.Join(a, b);
        adjacent[a].push_back({b, l.length / 1000.0});
        adjacent[b].push_back({a, l.length / 1000.0});
    }

    TollModel model;
    std::map<int64_t, int> system_of, row_of;
    for (const LinkStore *l : ic_links) {
        const int64_t h = value(l->nodeCodeA);
        // Each system gets the next road id, in the order of its first IC link, as a closed road
        // whose figures rise with the id: id 1 gets 160 and 25.
        if (!system_of.count(systems.Find(h))) {
            const int id = static_cast<int>(model.roads.size());
            system_of[systems.Find(h)] = id;
            model.roads.push_back({true, 150 + 10 * id, 24 + id});
        }
        // Since C++17 the right side of = is evaluated first, so size() is read before the new key
        // is inserted, numbering rows 0, 1, 2 in order of first appearance.
        if (!row_of.count(rows.Find(h))) row_of[rows.Find(h)] = static_cast<int>(row_of.size());
    }
    std::map<double, int64_t> point_of;  // IC link code -> highway point
    int number = 0;
    for (const LinkStore *l : ic_links) {
        const int64_t h = value(l->nodeCodeA);
        const auto [x, y] = at[h];
        TollIc ic;
        ic.linkCode = l->linkCode;
        ic.road = system_of[systems.Find(h)];
        ic.km = 0.0;
        ic.x = x / 1e6;
        ic.y = y / 1e6;
        char text[40];
        std::snprintf(text, sizeof text, "R%02d", ic.road);
        ic.key1 = text;
        std::snprintf(text, sizeof text, "I%05d", number);
        ic.key2 = text;
        std::snprintf(text, sizeof text, "第%dインター", number + 1);
        ic.name = text;
        std::snprintf(text, sizeof text, "高速%d号線", row_of[rows.Find(h)] + 1);
        ic.roadName = text;
        // Every fourth IC (numbers 3, 7, 11 …) gets flag 0.
        ic.flag = number % 4 == 3 ? 0 : 1;
        ++number;
        point_of[ic.linkCode] = h;
        model.ics.push_back(ic);
    }
    // Km between the ICs of a system: the shortest way along the highways.
    for (const TollIc &from : model.ics) {
        std::map<int64_t, double> km;
        std::set<std::pair<double, int64_t>> queue{{0.0, point_of[from.linkCode]}};
        km[point_of[from.linkCode]] = 0.0;
        while (!queue.empty()) {
            const auto [d, p] = *queue.begin();
            queue.erase(queue.begin());
            if (d > km[p]) continue;
            for (const auto &[q, w] : adjacent[p])
                if (!km.count(q) || d + w < km[q]) {
                    km[q] = d + w;
                    queue.insert({d + w, q});
                }
        }
        // Each pair is kept once, keyed with the smaller code first; a pair is kept only on the
        // same road and when a highway way joins them, with the km rounded to 0.1.
        for (const TollIc &to : model.ics)
            if (to.linkCode > from.linkCode && to.road == from.road && km.count(point_of[to.linkCode]))
                model.pairKm[{from.linkCode, to.linkCode}] = std::round(km[point_of[to.linkCode]] * 10.0) / 10.0;
    }

    // The open road: some pay-road links of the grid are its barriers.
    const int open_road = static_cast<int>(model.roads.size());
    // The open road comes after every system, so its id is the number of systems.
    model.roads.push_back({false, 200, 30});
    int barriers = 0, seen = 0;
    for (const LinkStore &l : network.links) {
        // Because || stops early, seen counts only pay-road links, so the 1st, 8th, 15th … of them
        // become barriers, at most 16, each 1 to 3 km long.
        if (l.roadFlagCode != netgen::kPayRoadCode || seen++ % 7 != 0 || barriers >= 16) continue;
        const auto [x, y] = at[value(l.nodeCodeA)];
        TollIc ic;
        ic.linkCode = l.linkCode;
        ic.road = open_road;
        ic.km = 1.0 + static_cast<double>(random() % 3);
        ic.x = x / 1e6;
        ic.y = y / 1e6;
        char text[40];
        std::snprintf(text, sizeof text, "B%05d", barriers);
        ic.key1 = "OPEN";
        ic.key2 = text;
        std::snprintf(text, sizeof text, "第%d料金所", barriers + 1);
        ic.name = text;
        ic.roadName = "有料道路";
        ic.flag = 1;
        ++barriers;
        model.ics.push_back(ic);
    }
    // TablesOf and TollTrips use positions in this sorted order, so the sort fixes their pair
    // order and their i and j tests.
    std::sort(model.ics.begin(), model.ics.end(),
              [](const TollIc &a, const TollIc &b) { return a.linkCode < b.linkCode; });
    return model;
}

TollTables TablesOf(const TollModel &model, uint64_t seed) {
    std::mt19937_64 random(seed);
    TollTables t;
    for (const TollIc &ic : model.ics) {
        const bool closed = model.roads[static_cast<size_t>(ic.road)].closed;
        // IC type 7 marks a closed-road IC and 3 an open-road barrier; only barriers get a flat
        // fare record.
        t.links.push_back(MakeFareLink(ic.linkCode, ic.key1, ic.key2, closed ? 7 : 3, ic.flag));
        t.names.push_back(MakeFareName(ic.roadName, ic.name, ic.x, ic.y));
        if (!closed) t.flats.push_back(MakeFareThree(ic.key1, ic.key2, model.Fares(ic.road, ic.km), ic.km));
    }
    std::vector<FareTwo> pairs;
    for (size_t i = 0; i < model.ics.size(); ++i)
        for (size_t j = i + 1; j < model.ics.size(); ++j) {
            const TollIc &a = model.ics[i], &b = model.ics[j];
            if (a.road != b.road || !model.roads[static_cast<size_t>(a.road)].closed) continue;
            const double km = model.PairKm(a.linkCode, b.linkCode);
            if (km < 0) continue;
            // A seeded coin decides which IC of the pair is the from side, so the records hold
            // both directions; the fares depend only on the km.
            const bool swap = random() % 2 == 0;
            const TollIc &first = swap ? b : a, &second = swap ? a : b;
            pairs.push_back(MakeFareTwo(first.key1, first.key2, second.key1, second.key2, model.Fares(a.road, km), km));
        }
    // The sort is stable so that pairs with equal from keys keep their order and fall into the
    // single run that IndexOfPairs counts.
    std::stable_sort(pairs.begin(), pairs.end(), [](const FareTwo &x, const FareTwo &y) {
        return std::memcmp(x.fromKey1, y.fromKey1, 16) < 0;
    });
    t.index = IndexOfPairs(pairs);
    t.pairs = std::move(pairs);
    return t;
}

std::vector<TollTrip> TollTrips(const netgen::Network &network, const TollModel &model, size_t closed) {
    std::vector<TollTrip> trips;
    std::map<double, const LinkStore *> by_code;
    for (const LinkStore &l : network.links) by_code[l.linkCode] = &l;
    // at() throws when an IC's link code is missing from the network.
    for (size_t i = 0; i < model.ics.size(); ++i)
        for (size_t j = 0; j < model.ics.size(); ++j) {
            const TollIc &a = model.ics[i], &b = model.ics[j];
            if (a.road != b.road) continue;
            const LinkStore *la = by_code.at(a.linkCode), *lb = by_code.at(b.linkCode);
            if (model.roads[static_cast<size_t>(a.road)].closed) {
                // Closed-road trips use only pairs over 12 km whose first position is a multiple
                // of 3 and second odd, up to `closed` of them, from node B of the entry link to
                // node B of the exit link.
                if (model.PairKm(a.linkCode, b.linkCode) > 12 && i % 3 == 0 && j % 2 == 1 && trips.size() < closed)
                    trips.push_back({la->nodeCodeB, lb->nodeCodeB});
            } else if (j == i + 1 && i % 2 == 0) {
                // Open-road trips run from each even-position barrier to the next IC on the same
                // road, from its node A to the other's node B.
                trips.push_back({la->nodeCodeA, lb->nodeCodeB});
            }
        }
    return trips;
}

OracleFares TollOracle(const TollModel &model, const std::vector<double> &route_links) {
    OracleFares out;
    const TollIc *held = nullptr;
    auto add = [&](double code, const TollIc *entry, const TollIc &exit, const FareValues &fares, double km) {
        // A barrier step carries the barrier's name alone; a closed step carries entry and exit
        // names.
        out.steps.push_back({code, entry != nullptr ? entry->name : exit.name, entry != nullptr ? exit.name : "",
                             fares});
        const int32_t five[5] = {fares.fareSS, fares.fareS, fares.fareM, fares.fareL, fares.fareLL};
        for (size_t k = 0; k < 5; ++k) out.totals[k] += five[k];
        out.distance += km;
    };
    for (double code : route_links) {
        const TollIc *ic = model.Find(code);
        if (ic == nullptr) continue;
        // A barrier on the open road charges its flat fare on its own and leaves any held entry as
        // it is.
        if (!model.roads[static_cast<size_t>(ic->road)].closed) {
            add(code, nullptr, *ic, model.Fares(ic->road, ic->km), ic->km);
            continue;
        }
        // The first closed-road IC is held as the entry, and the next one is the exit.
        if (held == nullptr) {
            held = ic;
            continue;
        }
        const double km = model.PairKm(held->linkCode, ic->linkCode);
        // The pair is charged only when both ICs are on the same road and their km is known; in
        // every case the entry is dropped, so the following IC starts a new pair.
        if (held->road == ic->road && km >= 0) add(code, held, *ic, model.Fares(ic->road, km), km);
        held = nullptr;
    }
    return out;
}

}  // namespace kvr::test
