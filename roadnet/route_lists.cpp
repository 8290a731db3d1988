// Paged route lists over the object's route page.
#include "roadnet/route_lists.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "utility/page_alloc.h"
#include "utility/spare_blocks.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/route_trace.h"
#include "roadnet/shape_files.h"
#include "roadnet/traffic_rule_search.h"

namespace kvr {
namespace {

// The count flag bit that asks for the points of the shape detail instead of the route's nodes;
// the default-object twin maps flag 1 onto it.
constexpr uint32_t kCountShapePoints = 0x800;
// 16384 entries of 4 bytes each, or 65536 bytes. Blocks are taken and given back with this same
// size.
constexpr size_t kPageBytes = kRoutePageNodes * sizeof(int32_t);
// Links looked up together at most, of those a call may still write.
constexpr int32_t kPrefetchLinks = 4096;

// The route from lnFromNode to the destination into nodes[kRoutePageNodes]; the
// number of nodes, 0 when it cannot be traced (logged under the export's name
// when the traffic-rule labels lead round a loop).
int32_t Trace(LibObject *lpDs, const char *name, int32_t destination, bool traffic_rules, int32_t *nodes) {
    const int32_t origin = lpDs->lnFromNode;
    // Either end outside 0 to lnCalcNode - 1, or a negative lnFromNode, gives 0, which
    // ListCalcRoute turns into a refusal. An example is internal destination 10 on a 10-node
    // network.
    if (origin < 0 || origin >= lpDs->lnCalcNode || destination < 0 || destination >= lpDs->lnCalcNode) return 0;
    // count goes in as the page's room and comes back as the number of nodes written.
    int32_t count = kRoutePageNodes;
    if (!traffic_rules) {
        // Only count is read after this trace; its return value is not used.
        DDIJ_GetCalcRoute(lpDs, origin, destination, &count, nodes);
        return count;
    }
    // Only the loop result is singled out here; any other outcome shows through count alone.
    if (DDIJ_GetCalcRouteTrf(lpDs, origin, destination, &count, nodes, 0) == kTrfRouteLoop) {
        char text[96];
        std::snprintf(text, sizeof text, "The route to node %d goes round a loop!", destination);
        // The caption reads "Error in " followed by the export's name, as in "Error in
        // KVR50_DDIJ_GetCalcRouteNodeTrf".
        ADMN_SaveLog(lpDs, text, (std::string("Error in ") + name).c_str());
        return 0;
    }
    return count;
}

// Writes the entries of one call from the page; sets *written and the position.
class PageWriter {
public:
    PageWriter(LibObject *lpDs, double *out, int32_t capacity) : o_(lpDs), out_(out), capacity_(capacity) {}

    // Each node becomes two doubles, X then Y, each being the stored coordinate divided by
    // 1,000,000; for example, x 135003000 gives 135.003. The position moves one past the last node
    // written, so a further call that starts at position - 1 repeats that node.
    void Points(int32_t from) {
        for (int32_t i = from; written_ < capacity_ && i < o_->lnRoutePageCount; ++i) {
            const int32_t node = o_->lpRoutePage[i];
            out_[2 * written_] = DDIJ_GetNodeX(o_, node) / 1000000.0;
            out_[2 * written_ + 1] = DDIJ_GetNodeY(o_, node) / 1000000.0;
            ++written_;
            o_->lnRoutePagePos = i + 1;
        }
    }
    // One real code per entry, with the same position rule as Points.
    void Nodes(int32_t from) {
        for (int32_t i = from; written_ < capacity_ && i < o_->lnRoutePageCount; ++i) {
            out_[written_++] = Node(i);
            o_->lnRoutePagePos = i + 1;
        }
    }
    // Starts at entry 1 or later, because link i joins entries i - 1 and i. Pairs with no link are
    // skipped without a write. When the buffer fills, the position is left on the entry whose link
    // was written last, so a further call starting at the position writes that link again. Example
    // with 5 nodes at capacity 4: links 1 to 4 fill the buffer at i = 4, position 4 < 5 gives 1,
    // and the next call writes link 4 alone and ends.
    void Links(int32_t from) {
        for (int32_t i = from; i < o_->lnRoutePageCount;) {
            // Each window holds as many links as the call can still write, at least 1 and at most
            // 4096. Skipped pairs then cost only another window.
            Prefetch(i, std::min(o_->lnRoutePageCount, i + std::clamp(capacity_ - written_, 1, kPrefetchLinks)));
            for (; i < prefetched_to_; ++i) {
                double link = 0.0;
                if (Link(i, &link)) out_[written_++] = link;
                if (written_ >= capacity_) {
                    o_->lnRoutePagePos = i;
                    return;
                }
            }
        }
        // A position equal to the page count tells ListCalcRoute that the route is done.
        o_->lnRoutePagePos = o_->lnRoutePageCount;
    }
    // The first node is written first, then one link and the node it reaches per pair. A further
    // call starts at the position, so the node that ended the last page is written again. The call
    // stops once two or fewer slots remain: at capacity 5 it writes node 0, link 1 and node 1, and
    // leaves position 1.
    void NodesAndLinks(int32_t first) {
        out_[written_++] = Node(first);
        for (int32_t i = first + 1; i < o_->lnRoutePageCount;) {
            // The window counts pairs, so it is half of the remaining room.
            Prefetch(i, std::min(o_->lnRoutePageCount, i + std::clamp((capacity_ - written_) / 2, 1, kPrefetchLinks)));
            for (; i < prefetched_to_; ++i) {
                double link = 0.0;
                if (Link(i, &link)) {
                    out_[written_++] = link;
                    out_[written_++] = Node(i);
                }
                if (written_ + 2 >= capacity_) {
                    o_->lnRoutePagePos = i;
                    return;
                }
            }
        }
        o_->lnRoutePagePos = o_->lnRoutePageCount;
    }
    int32_t written() const { return written_; }

private:
    double Node(int32_t i) const { return DDIJ_GetRealNodeCode(o_, o_->lpRoutePage[i]); }
    // The links of page entries [from, to) and their codes, read together (link i
    // joins entry i - 1 to entry i; from >= 1).
    void Prefetch(int32_t from, int32_t to) {
        prefetched_from_ = from;
        prefetched_to_ = to;
        // Slots start at -1, so a pair the lookup leaves alone reads as having no link.
        links_.assign(static_cast<size_t>(to - from), -1);
        // Without read-ahead, each pair is looked up on its own and codes are read only for links
        // that were found. With read-ahead, links and codes come from two batch calls.
        if (!RouteReadAhead()) {
            codes_.assign(links_.size(), -1.0);
            for (int32_t i = from; i < to; ++i) {
                const size_t k = static_cast<size_t>(i - from);
                links_[k] = LNK_GetLinkBetweenNodes(o_, o_->lpRoutePage[i - 1], o_->lpRoutePage[i]);
                if (links_[k] >= 0) codes_[k] = LNK_GetRealLinkCode(o_, links_[k]);
            }
            return;
        }
        // A window of to - from links spans to - from + 1 page entries, beginning at entry from -
        // 1; for example, from 1 to 5 reads entries 0 to 4.
        LNK_GetLinksAlong(o_, o_->lpRoutePage + from - 1, static_cast<size_t>(to - from) + 1, links_.data());
        codes_ = LNK_GetRealLinkCodes(o_, links_);
    }
    // The link from page entry i - 1 to entry i (a prefetched one); false when the
    // pair has none.
    bool Link(int32_t i, double *code) const {
        // i must lie in the last prefetched window, from prefetched_from_ up to but not including
        // prefetched_to_.
        const size_t k = static_cast<size_t>(i - prefetched_from_);
        if (links_[k] < 0) return false;
        *code = codes_[k];
        return true;
    }

    LibObject *o_;
    double *out_;
    int32_t capacity_;
    int32_t written_ = 0;
    int32_t prefetched_from_ = 0;
    int32_t prefetched_to_ = 0;
    std::vector<int32_t> links_;
    std::vector<double> codes_;
};

// Least capacity that makes progress: a further call repeats one entry.
int32_t LeastCapacity(RouteListForm form, bool further) {
    // A first call needs room for one entry, and a further call for two, because its first entry
    // repeats the last of the call before. An interleaved call needs three: the first node plus
    // one link and its node.
    if (form == RouteListForm::kNodesAndLinks) return 3;
    return further ? 2 : 1;
}

int32_t Fail(LibObject *lpDs, int32_t *count) {
    // Unlike the exports' refusal, this clears the route page, so any listing under way ends and a
    // further call after it fails.
    if (count != nullptr) *count = 0;
    ClearRoutePage(lpDs);
    return 2;
}

// Node positions for the route detail.
int32_t DetailNodePosition(LibObject *lpDs, double code, double *x, double *y) {
    const int32_t node = DDIJ_GetInternalNodeCode(lpDs, code, nullptr);
    // An unknown code (negative) or one out of range gives 0 and leaves x and y as they were.
    if (node < 0 || node >= lpDs->lnCalcNode) return 0;
    *x = DDIJ_GetNodeX(lpDs, node) / 1000000.0;
    *y = DDIJ_GetNodeY(lpDs, node) / 1000000.0;
    return 1;
}

// The origin argument is unused, since the listing starts from lnFromNode. It runs a complete
// first call of the links list, logged under that export's name, so it replaces any listing under
// way.
int32_t DetailRouteLinks(LibObject *lpDs, double, double destination, int32_t *count, double *codes,
                         int32_t traffic_rules) {
    const char *name = traffic_rules ? "KVR50_DDIJ_GetCalcRouteLinkTrf" : "KVR50_DDIJ_GetCalcRouteLink";
    return ListCalcRoute(lpDs, name, RouteListForm::kLinks, traffic_rules != 0,
                         DDIJ_GetInternalNodeCode(lpDs, destination, nullptr), count, codes, 0);
}

// Handed out by RouteListDetailCalls. As a namespace-scope constant, its address stays valid for
// the whole program.
constexpr RouteDetailCalls kDetailCalls{DetailRouteLinks, DetailNodePosition};

}  // namespace

void ClearRoutePage(LibObject *lpDs) {
    weq::GiveBackBlock(lpDs->lpRoutePage, kPageBytes);
    // All three fields are zeroed, so a further call finds no page and position 0 and is refused.
    lpDs->lpRoutePage = nullptr;
    lpDs->lnRoutePageCount = 0;
    lpDs->lnRoutePagePos = 0;
}

int32_t ListCalcRoute(LibObject *lpDs, const char *name, RouteListForm form, bool traffic_rules,
                      int32_t destination, int32_t *count, double *out, int32_t continue_flag) {
    const bool further = continue_flag != 0;
    // The null checks come before *count is read; the capacity floors are those of LeastCapacity.
    if (count == nullptr || out == nullptr || *count < LeastCapacity(form, further)) {
        ADMN_SaveLog(lpDs, "Invalid count or buffer of the route list!", (std::string("Error in ") + name).c_str());
        return Fail(lpDs, count);
    }
    const int32_t capacity = *count;
    if (!further) {
        // A first call drops whatever page exists, so it ends any listing under way, of any list.
        // A further call of another list then goes on over this new page.
        ClearRoutePage(lpDs);
        lpDs->lpRoutePage = static_cast<int32_t *>(weq::TakeBlock(kPageBytes));
        if (lpDs->lpRoutePage == nullptr) {
            ADMN_SaveLog(lpDs, "Can't allocate the memory for the route!", (std::string("Memory Error in ") + name).c_str());
            return Fail(lpDs, count);
        }
        lpDs->lnRoutePageCount = kRoutePageNodes;
        lpDs->lnRoutePageCount = Trace(lpDs, name, destination, traffic_rules, lpDs->lpRoutePage);
        // A destination the origin never reached still traces to itself alone, with count 1. Below
        // 1 means the trace failed.
        if (lpDs->lnRoutePageCount < 1) return Fail(lpDs, count);
    } else if (lpDs->lpRoutePage == nullptr || lpDs->lnRoutePagePos < 1 || lpDs->lnRoutePageCount < 1) {
        ADMN_SaveLog(lpDs, "No residential data! ( May be Flag Error )", (std::string("Error in ") + name).c_str());
        return Fail(lpDs, count);
    }
    PageWriter writer(lpDs, out, capacity);
    const int32_t pos = lpDs->lnRoutePagePos;
    switch (form) {
        // Points and nodes start one entry back, to repeat the last entry written. Links start at
        // the position, whose link was the last written; a first links call starts at 1, the first
        // link. Example with 10 nodes at capacity 4: nodes 0 to 3 leave position 4, then 3 to 6
        // leave 7, then 6 to 9 reach 10 and end.
        case RouteListForm::kPoints: writer.Points(further ? pos - 1 : 0); break;
        case RouteListForm::kNodes: writer.Nodes(further ? pos - 1 : 0); break;
        case RouteListForm::kLinks: writer.Links(further ? pos : 1); break;
        case RouteListForm::kNodesAndLinks: writer.NodesAndLinks(further ? pos : 0); break;
    }
    *count = writer.written();
    // When the origin is the destination, the page holds one entry: the node lists write it and
    // end, while links write none and end with count 0.
    if (lpDs->lnRoutePagePos >= lpDs->lnRoutePageCount) {
        ClearRoutePage(lpDs);
        return 0;
    }
    return 1;
}

int32_t CountCalcRoutePoint(LibObject *lpDs, double destination, uint32_t flags) {
    const int32_t node = DDIJ_GetInternalNodeCode(lpDs, destination, nullptr);
    // Both branches need a known destination and an origin.
    if (node < 0 || lpDs->lnFromNode < 0) return 0;
    if (flags & kCountShapePoints) {
        if (lpDs->lpShape == nullptr) return 0;
        // The full flags go on to the shape count, together with the origin and the destination as
        // real codes.
        return SHAPE_CountCalcRouteDetail(lpDs, DDIJ_GetRealNodeCode(lpDs, lpDs->lnFromNode), destination,
                                          static_cast<int32_t>(flags));
    }
    // The count uses a block of its own, so the route page of any listing under way is left as it
    // is.
    auto *work = static_cast<int32_t *>(weq::TakeBlock(kPageBytes));
    if (work == nullptr) return 0;
    // The kTrfRoute bit picks the traffic-rule labels. The count is the number of the route's
    // nodes with both ends included; for example, node 0 to node 9 of a line gives 10.
    const int32_t count = Trace(lpDs, "KVR50_DDIJ_CountCalcRoutePoint", node, (flags & kTrfRoute) != 0, work);
    weq::GiveBackBlock(work, kPageBytes);
    return count;
}

const RouteDetailCalls *RouteListDetailCalls() { return &kDetailCalls; }

}  // namespace kvr
