// A memo of one entry per node, valid for one key (what the entries were
// derived from: a search, its origin, the tables read). An entry counts only
// while its stamp is the memo's, so forgetting every entry is one increment;
// the entries are zeroed only when the stamp wraps.
//
// Entry is a trivially copyable record whose first field is `uint32_t stamp`.
// Not locked: the owner guards it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "utility/page_alloc.h"

namespace kvr {

// The first part of the key of a memo over the route tree of one search: the
// search's number (roadnet/search_notes.h; a new search never matches) and its
// origin.
struct SearchOrigin {
    uint64_t search = 0;
    int32_t origin = -1;
    bool operator==(const SearchOrigin &) const = default;
};

template <class Key, class Entry>
class StampedMemo {
    static_assert(std::is_trivially_copyable_v<Entry>);
    static_assert(std::is_same_v<decltype(Entry::stamp), uint32_t>);

public:
    // Fits the memo to `count` entries and the key: new entries (none known) when
    // the count changed, every entry forgotten when the key did. False when the
    // entries cannot have their memory (the memo then knows nothing); *renewed
    // true when the entries known before were forgotten.
    bool Fit(uint64_t count, const Key &now, bool *renewed) {
        *renewed = false;
        if (entries_.size() != count) {
            key_ = Key{};
            entries_.Free();
            // Fresh zero stamps: nothing is known.
            if (!entries_.AllocateLarge(count)) return false;
            stamp_ = 1;
        }
        if (!(now == key_)) {
            key_ = now;
            Renew();
            *renewed = true;
        }
        return true;
    }

    // Forgets every entry.
    void Renew() {
        if (++stamp_ == 0) {
            std::memset(static_cast<void *>(entries_.get()), 0, entries_.size() * sizeof(Entry));
            stamp_ = 1;
        }
    }

    // Forgets every entry and the key, so that the next Fit renews.
    void Drop() {
        key_ = Key{};
        Renew();
    }

    bool Known(uint64_t i) const { return entries_[static_cast<int64_t>(i)].stamp == stamp_; }

    // The entry as it stands, known or not.
    Entry &operator[](uint64_t i) { return entries_[static_cast<int64_t>(i)]; }

    // The entry made known: `clear` is called on it first when it was not.
    template <class Clear>
    Entry &Claim(uint64_t i, Clear &&clear) {
        Entry &e = entries_[static_cast<int64_t>(i)];
        if (e.stamp != stamp_) {
            e.stamp = stamp_;
            clear(e);
        }
        return e;
    }

    // The entry set to `value` and made known.
    void Set(uint64_t i, const Entry &value) {
        Entry &e = entries_[static_cast<int64_t>(i)];
        e = value;
        e.stamp = stamp_;
    }

    const Key &key() const { return key_; }
    uint64_t size() const { return entries_.size(); }

private:
    Key key_;
    uint32_t stamp_ = 0;
    weq::PageArray<Entry> entries_;
};

}  // namespace kvr
