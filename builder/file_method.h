// The file method of the compile: only the record numbers of the live road points
// and road sections are held in memory; every record is read from the work files
// by seek when a step needs it. It runs the same steps as the memory method over
// file-backed record sources, so both write the same network files.
#pragma once

#include <cstdint>
#include <string>

#include "builder/compile_core.h"
#include "builder/work_io.h"

namespace kvr {

// Record numbers (positions in the work file) of the live road points, in file
// order, with room for two more; an empty block and a count of 0 on failure.
PageArray<int32_t> LoadNodeStorePtr(HWND owner, int64_t *count, const char *ini);
PageArray<int32_t> LoadLinkStorePtr(HWND owner, int64_t *count, const char *ini);

// A work file opened for reads and writes of single records at 64-bit offsets.
class RandomFile {
public:
    RandomFile() = default;
    ~RandomFile() { Close(); }
    RandomFile(const RandomFile &) = delete;
    RandomFile &operator=(const RandomFile &) = delete;
    bool Open(const std::string &path, bool writable);
    void Close();
    bool ReadAt(int64_t offset, void *record, size_t size);
    bool WriteAt(int64_t offset, const void *record, size_t size);

private:
    HANDLE handle_ = nullptr;
};

// The live road points read from nodestr.~wk one by one through the pointer array.
// A failed seek, read or write is reported with the caption of the step in force.
class FileNodes : public NodeRecords {
public:
    FileNodes(const int32_t *pointers, int64_t count) : pointers_(pointers), count_(count) {}
    // Opens the work file for reading, or for reading and writing, for random access.
    bool Open(const std::string &path, bool writable) { return file_.Open(path, writable); }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    int64_t Count() const override { return count_; }
    const NodeStore *Get(int64_t i) override;
    bool Put(int64_t i, const NodeStore &record) override;

private:
    const int32_t *pointers_;
    int64_t count_;
    RandomFile file_;
    std::string caption_;
    NodeStore record_{};
    int64_t held_ = -1;  // the record number whose bytes record_ holds
};

class FileLinks : public LinkRecords {
public:
    FileLinks(const int32_t *pointers, int64_t count) : pointers_(pointers), count_(count) {}
    bool Open(const std::string &path) { return file_.Open(path, false); }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    int64_t Count() const override { return count_; }
    const LinkStore *Get(int64_t i) override;

private:
    const int32_t *pointers_;
    int64_t count_;
    RandomFile file_;
    std::string caption_;
    LinkStore record_{};
    int64_t held_ = -1;
};

// The file method from the road points on (marks 0.55 to 0.75). Runs its steps only
// while `ok` holds but always moves the bar on; `wrote` tells whether network files
// may have been written.
void RunFileMethod(HWND owner, const char *ini, bool &ok, bool &wrote);

}  // namespace kvr
