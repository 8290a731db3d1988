// The points of the last calculated route along the link shapes, counted or
// handed out page by page. The route's link list and the node positions come
// from the route functions of the library through a table of calls.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "roadnet/lib_object.h"
#include "roadnet/shape_files.h"
#include "utility/page_alloc.h"
#include "utility/spare_blocks.h"

namespace kvr {
namespace {

// Size of the link code buffer and also the cap on route links: links past this count are never
// read, whatever count the route call reports.
constexpr int32_t kRouteLinkBlock = 16384;
constexpr int32_t kPointBuffer = 2048;
// Route links whose shapes are read together: at most, and at least.
constexpr int32_t kPrefetchLinks = 512;
constexpr int32_t kLeastPrefetch = 8;
// Bit of unCalcFlag; when it is set the route is walked from the destination, so StartPoint takes
// the destination's position as the first anchor.
constexpr uint32_t kReverseSearch = 0x1000;
// When this bit is in flags, route_links gets 1 as its last argument, otherwise 0.
constexpr int32_t kTrafficRuleRoute = 0x100;

// Table installed by SetRouteDetailCalls; while it is null, StartPoint and RouteLinks both fail.
const RouteDetailCalls *g_calls = nullptr;
// ShapeReader checks this switch on every Shape call, so a change takes effect on the next link
// read.
std::atomic<bool> g_read_ahead{true};

// Zeroes the outputs first, so a failed lookup leaves the anchor at (0, 0); callers ignore the
// return value.
bool StartPoint(LibObject *object, double origin, double destination, double *x, double *y) {
    *x = *y = 0.0;
    if (g_calls == nullptr || g_calls->node_position == nullptr) return false;
    double code = (object->unCalcFlag & kReverseSearch) ? destination : origin;
    return g_calls->node_position(object, code, x, y) != 0;
}

// The first page of the route's link codes; false when the list failed.
bool RouteLinks(LibObject *object, double origin, double destination, int32_t flags, int32_t *count, double *codes) {
    if (g_calls == nullptr || g_calls->route_links == nullptr) return false;
    // A result of 2 is the failure case; any other value counts as success, and count is updated
    // in place.
    return g_calls->route_links(object, origin, destination, count, codes, (flags & kTrafficRuleRoute) ? 1 : 0) != 2;
}

// Compares exactly after the same division by 1e6 that stores the anchor, so a link's end copied
// into x, y matches the next link's start point.
bool SamePoint(const ShapePoint &p, double x, double y) { return p.x / 1000000.0 == x && p.y / 1000000.0 == y; }

// The shapes of a route's links in order, as SHAPE_GetLinkShape gives them, the
// links ahead read together.
class ShapeReader {
public:
    // Stores the pointers without owning them; codes and state must outlive the reader.
    ShapeReader(const double *codes, int32_t count, const ShapeState *state)
        : codes_(codes), count_(count), state_(state) {}

    // SHAPE_GetLinkShape of link i into points (kPointBuffer of them), reading up to
    // `ahead` links from i together when link i is not yet read.
    int32_t Shape(int32_t i, int32_t ahead, ShapePoint *points) {
        if (!RouteReadAhead()) return SHAPE_GetLinkShape(codes_[i], kPointBuffer, points, state_);
        // The read window is [from_, to_). With ahead 512 and count 1000, i = 0 reads links
        // 0..511, and i = 512 reads links 512..999.
        if (i < from_ || i >= to_) {
            from_ = i;
            to_ = std::min(count_, i + ahead);
            batched_ = SHAPE_GetLinkShapes(codes_ + i, static_cast<size_t>(to_ - i), kPointBuffer, state_, &batch_);
        }
        // If the batch read failed, each link in the window is read on its own.
        if (!batched_) return SHAPE_GetLinkShape(codes_[i], kPointBuffer, points, state_);
        // Results are indexed relative to from_; a count of zero or less leaves points untouched.
        const int32_t n = batch_.result[static_cast<size_t>(i - from_)];
        if (n > 0)
            std::memcpy(points, batch_.points.data() + batch_.begin[static_cast<size_t>(i - from_)],
                        static_cast<size_t>(n) * sizeof(ShapePoint));
        return n;
    }

private:
    const double *codes_;
    int32_t count_;
    const ShapeState *state_;
    // from_ == to_ == 0 makes the first Shape call read a batch.
    int32_t from_ = 0, to_ = 0;
    bool batched_ = false;
    ShapeBatch batch_;
};

// Clears the paging state kept in the object; it runs before a new route is paged and after the
// last page or an error.
void FreeDetail(LibObject *object) {
    weq::GiveBackBlock(object->lpRouteDetail, kRouteLinkBlock * sizeof(double));
    object->lpRouteDetail = nullptr;
    object->lnRouteDetailMax = 0;
    object->lnRouteDetailCount = 0;
}

}  // namespace

// Returns the previous setting so a test can restore it.
bool SetRouteReadAheadForTest(bool enabled) { return g_read_ahead.exchange(enabled); }
bool RouteReadAhead() { return g_read_ahead.load(std::memory_order_relaxed); }

// Returns the previous table so the caller can put it back.
const RouteDetailCalls *SetRouteDetailCalls(const RouteDetailCalls *calls) {
    const RouteDetailCalls *before = g_calls;
    g_calls = calls;
    return before;
}

int32_t SHAPE_CountCalcRouteDetail(LibObject *object, double origin, double destination, int32_t flags) {
    if (object == nullptr) return 0;
    double x = 0.0, y = 0.0;
    // If the start position is unknown, the first link is oriented against (0, 0).
    StartPoint(object, origin, destination, &x, &y);
    auto *codes = static_cast<double *>(weq::TakeBlock(kRouteLinkBlock * sizeof(double)));
    if (codes == nullptr) {
        SHAPE_ErrorMessage(nullptr, "Can't allocate the Link Code Buffer!", "Memory Error in SHAPE_CountCalcRouteDetail", 0x10);
        return 0;
    }
    // In: buffer capacity; out: number of links in the route.
    int32_t count = kRouteLinkBlock;
    if (!RouteLinks(object, origin, destination, flags, &count, codes)) {
        weq::GiveBackBlock(codes, kRouteLinkBlock * sizeof(double));
        SHAPE_ErrorMessage(nullptr, "Error in Getting the Route Link Code !",
                           "Internal Logic Error in SHAPE_CountCalcRouteDetail", 0x10);
        return 0;
    }
    auto *points = static_cast<ShapePoint *>(weq::TakeBlock(kPointBuffer * sizeof(ShapePoint)));
    if (points == nullptr) {
        weq::GiveBackBlock(codes, kRouteLinkBlock * sizeof(double));
        SHAPE_ErrorMessage(nullptr, "Can't allocate the shpae buffer !", "Memory Error in SHAPE_CountCalcRouteDetial", 0x10);
        return 0;
    }
    int32_t total = 0;
    ShapeReader reader(codes, std::min(count, kRouteLinkBlock), object->lpShape);
    for (int32_t i = 0; i < count && i < kRouteLinkBlock; ++i) {
        int32_t n = reader.Shape(i, kPrefetchLinks, points);
        if (n <= 0) continue;
        SHAPE_OrientShape(x, y, n, points);
        // Links A (5 points, ending at P) and B (4 points, starting at P) give 5 + 4 - 1 = 8.
        if (SamePoint(points[0], x, y) && total >= 1) total -= 1;  // the shared point counts once
        total += n;
        // This link's last point becomes the anchor for orienting the next link.
        x = points[n - 1].x / 1000000.0;
        y = points[n - 1].y / 1000000.0;
    }
    weq::GiveBackBlock(points, kPointBuffer * sizeof(ShapePoint));
    weq::GiveBackBlock(codes, kRouteLinkBlock * sizeof(double));
    return total;
}

// Returns 1 while links remain, 0 after the last page and 2 on error. A zero continue_flag starts
// a new route; otherwise paging resumes at lnRouteDetailCount. out must hold 2 * *count doubles
// (x, y pairs).
int32_t SHAPE_GetCalcRouteDetail(LibObject *object, double origin, double destination, int32_t *count, double *out,
                                 int32_t continue_flag, int32_t flags) {
    if (object == nullptr || count == nullptr) return 2;
    const int32_t capacity = *count;
    *count = 0;
    if (continue_flag == 0) {
        object->lnRouteDetailCount = 0;
        // The anchor is kept in the object so a later page orients its first link against the last
        // point already handed out.
        StartPoint(object, origin, destination, &object->dRouteDetailX, &object->dRouteDetailY);
        FreeDetail(object);
        object->lpRouteDetail = static_cast<double *>(weq::TakeBlock(kRouteLinkBlock * sizeof(double)));
        if (object->lpRouteDetail == nullptr) {
            SHAPE_ErrorMessage(nullptr, "Can't allocate the Link Code Buffer!", "Memory Error in SHAPE_GetCalcRouteDetail",
                               0x10);
            return 2;
        }
        object->lnRouteDetailMax = kRouteLinkBlock;
        if (!RouteLinks(object, origin, destination, flags, &object->lnRouteDetailMax, object->lpRouteDetail)) {
            FreeDetail(object);
            SHAPE_ErrorMessage(nullptr, "Error in Getting the Route Link Code !",
                               "Internal Logic Error in SHAPE_GetCalcRouteDetail", 0x10);
            return 2;
        }
        if (object->lnRouteDetailMax > kRouteLinkBlock) object->lnRouteDetailMax = kRouteLinkBlock;
    } else if (object->lpRouteDetail == nullptr || object->lnRouteDetailCount < 1 || object->lnRouteDetailMax < 1) {
        SHAPE_ErrorMessage(nullptr, "No residential data! ( May be Flag Error )", "Error in SHAPE_GetCalcRouteDetail", 0x10);
        return 2;
    }
    auto *points = static_cast<ShapePoint *>(weq::TakeBlock(kPointBuffer * sizeof(ShapePoint)));
    if (points == nullptr) {
        FreeDetail(object);
        SHAPE_ErrorMessage(nullptr, "Can't allocate the shpae buffer !", "Memory Error in SHAPE_GetCalcRouteDetial", 0x10);
        return 2;
    }
    int32_t written = 0;
    int32_t i = object->lnRouteDetailCount;
    bool too_long = false;
    ShapeReader reader(object->lpRouteDetail, object->lnRouteDetailMax, object->lpShape);
    for (; i < object->lnRouteDetailMax; ++i) {
        // Links read ahead: about as many as the points the page still takes.
        int32_t n = reader.Shape(i, std::clamp(capacity - written, kLeastPrefetch, kPrefetchLinks), points);
        if (n <= 0) continue;
        SHAPE_OrientShape(object->dRouteDetailX, object->dRouteDetailY, n, points);
        // A shared point is dropped only within a page; a new page repeats the previous page's
        // last point, so pages can total more points than the count function gives.
        const int32_t skip = SamePoint(points[0], object->dRouteDetailX, object->dRouteDetailY) && written >= 1 ? 1 : 0;
        const int32_t added = n - skip;
        // Links are never split between pages; i stays on this link, so the next call starts with
        // it.
        if (written + added > capacity) {
            // A link that does not fit even an empty page would be offered again forever.
            too_long = written == 0;
            break;
        }
        for (int32_t k = skip; k < n; ++k) {
            out[2 * written] = points[k].x / 1000000.0;
            out[2 * written + 1] = points[k].y / 1000000.0;
            ++written;
        }
        // The anchor moves only after the whole link has been written.
        object->dRouteDetailX = points[n - 1].x / 1000000.0;
        object->dRouteDetailY = points[n - 1].y / 1000000.0;
    }
    weq::GiveBackBlock(points, kPointBuffer * sizeof(ShapePoint));
    *count = written;
    object->lnRouteDetailCount = i;
    int32_t result = i < object->lnRouteDetailMax ? 1 : 0;
    if (too_long) {
        SHAPE_ErrorMessage(nullptr, "The shape of a route link has more points than the buffer can take !",
                           "Error in SHAPE_GetCalcRouteDetail", 0x10);
        result = 2;
    }
    // On 0 or 2 the route's state is released, so a later continuing call fails until a new route
    // is started.
    if (result != 1) FreeDetail(object);
    return result;
}

}  // namespace kvr
