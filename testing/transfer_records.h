// Host records of the road-data transfer for tests and benchmarks: single road
// points and sections, a generated network as the records a host would hand
// over, a synthetic grid of prefecture strips whose border points have twins,
// and the work files written from records in one go.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/transfer_files.h"
#include "hostapi/road_transfer.h"
#include "kvr_types.h"
#include "testing/netgen.h"

namespace kvr::test {

inline void PutNumber(char (&field)[4], int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::min<size_t>(sizeof field, std::strlen(text)));
}

// A road point; ids of 0 in `links` leave their slots empty.
inline DrotenRecord RoadPoint(int32_t pref, int32_t id, const std::vector<int32_t> &links = {}, int32_t twin_pref = 0,
                              int32_t twin_id = 0, double x = 139.5, double y = 35.5) {
    DrotenRecord r;
    std::memset(&r, 0, sizeof r);
    PutNumber(r.szPref, pref);
    r.nId = id;
    PutNumber(r.szTwinPref, twin_pref);
    r.nTwinId = twin_id;
    for (size_t i = 0; i < links.size() && i < 8; ++i) r.nLinkId[i] = links[i];
    r.dX = x;
    r.dY = y;
    return r;
}

inline DkukanRecord RoadSection(int32_t pref, int32_t id, int32_t city, int32_t a, int32_t b, uint16_t speed_ab = 400,
                                uint16_t speed_ba = 300, uint16_t length = 120, int32_t road_class = 3,
                                int32_t width = 2) {
    DkukanRecord r;
    std::memset(&r, 0, sizeof r);
    r.nId = id;
    PutNumber(r.szPref, pref);
    PutNumber(r.szCity, city);
    PutNumber(r.szRoadClass, road_class);
    PutNumber(r.szWidth, width);
    r.unLength = length;
    r.unSpeedAB = speed_ab;
    r.unSpeedBA = speed_ba;
    r.nNodeA = a;
    r.nNodeB = b;
    return r;
}

struct TransferRecords {
    std::vector<DrotenRecord> points;
    std::vector<DkukanRecord> sections;
};

// A 14-digit code split into prefecture and id.
inline void SplitCode(double code, int32_t *pref, int32_t *id) {
    const auto whole = static_cast<int64_t>(code);
    *pref = static_cast<int32_t>(whole / 1000000000000LL);
    *id = static_cast<int32_t>(whole % 1000000000000LL);
}

// A network generated with 14-digit codes in the MSR layout (every section and
// every slot of a point within the point's prefecture) as host records, in the
// order of its work files.
inline TransferRecords FromNetwork(const netgen::Network &net) {
    TransferRecords out;
    for (const NodeStore &n : net.nodes) {
        int32_t pref, id, twin_pref = 0, twin_id = 0;
        SplitCode(n.nodeCode, &pref, &id);
        if (n.twinCode > 0) SplitCode(n.twinCode, &twin_pref, &twin_id);
        std::vector<int32_t> links;
        for (double code : n.linkCode) {
            int32_t link_pref = pref, link_id = 0;
            if (code > 0) SplitCode(code, &link_pref, &link_id);
            links.push_back(link_pref == pref ? link_id : -1);
        }
        out.points.push_back(RoadPoint(pref, id, links, twin_pref, twin_id, n.x / 1e6, n.y / 1e6));
    }
    for (const LinkStore &l : net.links) {
        int32_t pref, id, a_pref, a, b_pref, b;
        SplitCode(l.linkCode, &pref, &id);
        SplitCode(l.nodeCodeA, &a_pref, &a);
        SplitCode(l.nodeCodeB, &b_pref, &b);
        out.sections.push_back(RoadSection(pref, id, l.cityCode % 1000, a_pref == pref ? a : -1,
                                           b_pref == pref ? b : -1, l.speedAB, l.speedBA, l.length, l.roadClass,
                                           l.widthClass));
    }
    return out;
}

// A grid of `columns` x `rows` points in strips of `strip` columns, one
// prefecture each (skipping 90, the prefecture of dummy links), joined along the
// rows. The first point of each strip after the first has a twin in the strip to
// the west, placed after the grid and joined to that strip's last point: one
// twin pair per row and border.
inline TransferRecords Grid(int32_t columns, int32_t rows, int32_t strip) {
    auto pref_of = [strip](int32_t column) {
        const int32_t p = column / strip + 1;
        return p >= kDummyLinkPref ? p + 1 : p;
    };
    auto id_of = [columns](int32_t column, int32_t row) { return row * columns + column + 1; };
    const int32_t twin_base = rows * columns + 1;
    TransferRecords out;
    out.points.reserve(static_cast<size_t>(columns) * rows * 11 / 10);
    out.sections.reserve(static_cast<size_t>(columns) * rows);
    int32_t next_section = 1;
    std::vector<int32_t> east(static_cast<size_t>(columns) * rows, 0);
    std::vector<int32_t> twin_link(static_cast<size_t>(columns) * rows, 0);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c + 1 < columns; ++c) {
            if (pref_of(c) != pref_of(c + 1)) {
                // The twin of (c + 1, r) in c's strip, joined to (c, r).
                twin_link[static_cast<size_t>(r) * columns + c + 1] = next_section;
                out.sections.push_back(RoadSection(pref_of(c), next_section++, 101, id_of(c, r),
                                                   twin_base + id_of(c + 1, r)));
                continue;
            }
            east[static_cast<size_t>(r) * columns + c] = next_section;
            out.sections.push_back(RoadSection(pref_of(c), next_section++, 101, id_of(c, r), id_of(c + 1, r)));
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const size_t at = static_cast<size_t>(r) * columns + c;
            std::vector<int32_t> links;
            if (c > 0 && east[at - 1] != 0) links.push_back(east[at - 1]);
            if (east[at] != 0) links.push_back(east[at]);
            if (c + 1 < columns && twin_link[at + 1] != 0) links.push_back(twin_link[at + 1]);
            const bool border = twin_link[at] != 0;
            out.points.push_back(RoadPoint(pref_of(c), id_of(c, r), links, border ? pref_of(c - 1) : 0,
                                           border ? twin_base + id_of(c, r) : 0, 130.0 + c * 1e-3, 33.0 + r * 1e-3));
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 1; c < columns; ++c) {
            const size_t at = static_cast<size_t>(r) * columns + c;
            if (twin_link[at] == 0) continue;
            out.points.push_back(RoadPoint(pref_of(c - 1), twin_base + id_of(c, r), {twin_link[at]}, pref_of(c),
                                           id_of(c, r), 130.0 + c * 1e-3, 33.0 + r * 1e-3));
        }
    }
    return out;
}

// Writes NODESTR.WRK and LINKSTR.WRK of the records into the folder in one go
// (refused records left out); false when a file cannot be written.
inline bool WriteTransferFiles(const TransferRecords &records, const std::string &folder) {
    std::vector<NodeStrRecord> nodes;
    std::vector<LinkStrRecord> links;
    for (const DrotenRecord &p : records.points)
        if (NodeStrRecord r; host::MakeNodeStr(p, &r)) nodes.push_back(r);
    for (const DkukanRecord &s : records.sections)
        if (LinkStrRecord r; host::MakeLinkStr(s, &r)) links.push_back(r);
    auto write = [&folder](const char *name, const void *data, size_t bytes) {
        FILE *f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
        return std::fclose(f) == 0 && ok;
    };
    return write(kNodeStrWorkFile, nodes.data(), nodes.size() * sizeof(NodeStrRecord)) &&
           write(kLinkStrWorkFile, links.data(), links.size() * sizeof(LinkStrRecord));
}

}  // namespace kvr::test
