// The open list of the route searches: reached nodes in ascending cost, doubly
// linked through the per-node search records themselves (prev/next), so that a
// search needs no memory beyond its records.
//
// Sorted insertion starts its linear walk at one of three places picked by two
// interpolated thresholds: near the node being expanded, near the last inserted
// node (the hint), or at the tail. Where a node goes among nodes of equal cost
// depends on which walk placed it; the searches' predecessor trees depend on it,
// so any other queue must reproduce this placement exactly.
#pragma once

#include <cstdint>

namespace kvr {

// R has int32 cost, prev and next. The list head (the origin) is never unlinked.
template <class R>
struct OpenList {
    R *rec;
    int32_t tail;
    int32_t hint;

    void Unlink(int32_t w) {
        R &r = rec[w];
        if (w == tail) {
            tail = r.prev;
            rec[tail].next = -1;
        } else {
            rec[r.prev].next = r.next;
            rec[r.next].prev = r.prev;
        }
        if (w == hint) hint = r.prev;
    }

    // Places w (its cost already set) while u is being expanded.
    void Insert(int32_t w, int32_t u) {
        const int32_t c = rec[w].cost;
        const int32_t ct = rec[tail].cost;
        if (c >= ct) {
            LinkAfter(w, tail);
            hint = w;
            return;
        }
        const int32_t cu = rec[u].cost;
        if (rec[hint].cost <= cu) hint = rec[u].next;
        const int32_t hc = rec[hint].cost;
        const int32_t t1 = static_cast<int32_t>((3.0 * cu + hc) * 0.25);
        const int32_t t2 = static_cast<int32_t>((64.0 * hc + ct) / 65.0);
        if (c <= t1) {
            int32_t n = u;
            while (rec[n].cost <= c) n = rec[n].next;
            LinkBefore(w, n);
        } else if (c <= t2 && c > hc) {
            int32_t n = rec[hint].next;
            while (rec[n].cost < c) n = rec[n].next;
            LinkBefore(w, n);
        } else if (c <= t2 && c < hc) {
            int32_t n = rec[hint].prev;
            while (rec[n].cost > c) n = rec[n].prev;
            LinkAfter(w, n);
        } else if (c <= t2) {
            LinkAfter(w, hint);
        } else {
            int32_t n = rec[tail].prev;
            while (rec[n].cost > c) n = rec[n].prev;
            LinkAfter(w, n);
        }
        hint = w;
    }

private:
    void LinkAfter(int32_t w, int32_t n) {
        const int32_t after = rec[n].next;
        rec[w].prev = n;
        rec[w].next = after;
        rec[n].next = w;
        if (after == -1) {
            tail = w;
        } else {
            rec[after].prev = w;
        }
    }
    // n is never the head: every walk that ends in LinkBefore passes a node of
    // lower or equal cost first.
    void LinkBefore(int32_t w, int32_t n) { LinkAfter(w, rec[n].prev); }
};

}  // namespace kvr
