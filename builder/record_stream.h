// Sequential reading of a work file one record at a time through a small buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/work_io.h"

namespace kvr {

template <class T>
class RecordStream {
public:
    explicit RecordStream(File &file, size_t buffer_records = 4096) : file_(file), buffer_(buffer_records) {}

    // The next whole record, or nullptr at the end (a trailing partial record
    // included). The pointer stays valid until the next call.
    const T *Next() {
        if (pos_ == filled_) {
            size_t bytes = file_.Read(buffer_.data(), buffer_.size() * sizeof(T));
            filled_ = bytes / sizeof(T);
            pos_ = 0;
            if (filled_ == 0) return nullptr;
        }
        ++read_;
        return &buffer_[pos_++];
    }
    int64_t RecordsRead() const { return read_; }

private:
    File &file_;
    std::vector<T> buffer_;
    size_t pos_ = 0;
    size_t filled_ = 0;
    int64_t read_ = 0;
};

}  // namespace kvr
