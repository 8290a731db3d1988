// A text file written through a buffer: the same bytes as line-by-line writes, in
// few large writes. A failed write is remembered and ends the writing.
#pragma once

#include <cstddef>
#include <string>

#include "utility/file_io.h"

namespace kvr::host {

class TextOutput {
public:
    // Creates the file anew (emptied when it exists); false when it cannot be.
    bool Create(const std::string &path) { return file_.Open(path, weq::File::kCreate); }
    // Opens the file to be written over from its start (made when it is missing):
    // Close cuts it where the writing ended, so it then holds exactly what was
    // written, as after Create. An existing file's disk blocks are kept and
    // written over instead of being freed and allocated anew, which costs a large
    // file more than its writing; what it held is made zeros at the open, so a
    // file that a crash cuts short of Close holds zeros after the new bytes, never
    // old bytes.
    bool Overwrite(const std::string &path) {
        cut_ = true;
        return file_.Open(path, weq::File::kOverwrite);
    }
    bool IsOpen() const { return file_.IsOpen(); }
    // False once any write has failed.
    bool Write(const char *data, size_t bytes) {
        if (failed_) return false;
        if (bytes >= kDirect) {  // a large piece goes out as it is, after what is buffered
            Drain();
            if (!failed_ && !file_.Write(data, bytes)) failed_ = true;
            return !failed_;
        }
        buffer_.append(data, bytes);
        if (buffer_.size() >= kChunk) Drain();
        return !failed_;
    }
    bool Write(const std::string &text) { return Write(text.data(), text.size()); }
    // Writes what is buffered, cuts an overwritten file where the writing ended
    // (also after a failed write), pushes it to the disk and closes; false when any
    // write failed or the file was never open.
    bool Close() {
        if (!file_.IsOpen()) return false;
        Drain();
        if (cut_ && !file_.Truncate()) failed_ = true;
        if (!failed_ && !file_.Flush()) failed_ = true;
        file_.Close();
        return !failed_;
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    // Pieces of this size on are not copied into the buffer.
    static constexpr size_t kDirect = 1 << 16;
    void Drain() {
        if (!failed_ && !buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
    }
    weq::File file_;
    std::string buffer_;
    bool failed_ = false;
    bool cut_ = false;
};

}  // namespace kvr::host
