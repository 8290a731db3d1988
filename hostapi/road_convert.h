// The conversion of transferred road data (NODESTR.WRK, LINKSTR.WRK) into the
// interchange files LINK.IFF and NODE.IFF, under the modeless progress dialog
// "MI Data Convert" on the caller's thread:
//   1. the link-end index: both end codes of every section, sorted;
//   2. the node check: points no section names are cleared, three or more used
//      points at (0, 0) refuse the data;
//   3. the node index: the codes of the live points, sorted;
//   4. the link check: sections with an end that is no live point are cleared;
//   5. dummy links: each pair of live twin points is joined by one dummy link,
//      appended to LINKSTR.WRK and entered in a free slot of both points;
//   6. LINK.IFF (one row per live section) and the link index, sorted;
//   7. NODE.IFF (one row per live point with a section in the link index).
// The work files are changed in place. A repeated conversion finds the dummy
// links of the earlier run in LINKSTR.WRK, goes on numbering after them and
// enters none of them twice, so it writes the same files again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace kvr::host {

// What the conversion asks of the road-network library.
struct RoadDataServices {
    std::function<std::string()> work_folder;  // empty when there is none
    // The paths it gives for LINK.IFF and NODE.IFF, empty when it gives none;
    // then the files lie in the work folder.
    std::function<std::string()> link_iff;
    std::function<std::string()> node_iff;
    // Makes the network from the interchange files; non-zero when it did.
    std::function<int32_t(HWND)> make_networks;
};

// The table of dummy links made so far, asked for the link between two codes
// in either order. Two forms with identical answers: the list scanned entry by
// entry (the definition, and the oracle of the tests) and the list with a hash
// table keyed by the unordered code pair.
class DummyLinkTable {
public:
    virtual ~DummyLinkTable() = default;
    // The code of the first dummy link entered between a and b (either order), 0 when none.
    virtual double Find(double a, double b) const = 0;
    // Enters a dummy link; false when the table cannot grow.
    virtual bool Add(double code, double a, double b) = 0;
    virtual int64_t Count() const = 0;
};
enum class DummyTableKind { kKeyed, kLiteral };
std::unique_ptr<DummyLinkTable> MakeDummyLinkTable(DummyTableKind kind);

struct ConvertOptions {
    DummyTableKind dummy_table = DummyTableKind::kKeyed;
};

// Disables the windows the owner (NULL: the foreground window) owns, converts,
// hands the interchange files to make_networks, enables the windows again. The
// result of make_networks after a complete conversion, when it is not 0 the work
// files are deleted; 0 when a step failed or was cancelled (its box shown).
int32_t MakeRoadNetworks(HWND owner, const RoadDataServices &services, const ConvertOptions &options = {});

// A sorted array of codes searched as the conversion does: the window halved
// while it holds more than 512 entries, then the first equal entry in it; -1 when none.
int64_t WindowSearch(double code, int64_t count, const double *codes);

}  // namespace kvr::host
