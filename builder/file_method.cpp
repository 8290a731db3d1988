/*
 * Implements the file method of the compile. The record numbers of the live road points and
 * sections are loaded into page arrays. FileNodes and FileLinks then read records from the work
 * files by seek through those numbers, each caching the last record it holds. RunFileMethod chains
 * node data creation, link data creation, the dummy link check and network creation, each over
 * freshly opened record sources with its own error caption. Every step runs only while ok holds,
 * yet each progress mark from 0.55 to 0.75 is still passed, and a cancel at any mark clears ok for
 * the steps after it.
 */
#include "builder/file_method.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "builder/live_records.h"
#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "platform/file.h"
#include "utility/file_io.h"

namespace kvr {
namespace {

// The record numbers of the live records of a work file; they are 32 bits wide,
// as in the network files.
template <class T>
PageArray<int32_t> LoadLivePointers(HWND owner, int64_t *count, const char *ini, const LiveRecordTexts &texts) {
    // A limit two below the int32 maximum keeps every record number, and the two spare entries the
    // array has room for, within 32 bits; the lambda stores each live record's position i in the
    // work file as its pointer.
    return LoadLiveRecords<T, int32_t>(owner, count, ini, texts, std::numeric_limits<int32_t>::max() - 2,
                                       [](int64_t i, const T &) { return static_cast<int32_t>(i); });
}

void ReportPath(HWND owner, const char *format, const std::string &path, const char *caption) {
    char text[600];
    // snprintf cuts a path too long for the 600-byte buffer instead of writing past it.
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(owner, text, caption, kStyleStop);
}

}  // namespace

bool RandomFile::Open(const std::string &path, bool writable) {
    Close();
    // A writable open shares nothing, so no other handle can use the file while records are
    // rewritten; a read-only open still lets other readers in.
    DWORD access = plat::GENERIC_READ | (writable ? plat::GENERIC_WRITE : 0);
    HANDLE h = plat::CreateFile(path.c_str(), access, writable ? 0 : plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                plat::FILE_FLAG_RANDOM_ACCESS);
    // The invalid-handle value is folded into null so that Close and WriteAt need only test for
    // null.
    handle_ = h == plat::INVALID_HANDLE_VALUE ? nullptr : h;
    return handle_ != nullptr;
}

void RandomFile::Close() {
    if (handle_) plat::CloseHandle(handle_);
    handle_ = nullptr;
}

bool RandomFile::ReadAt(int64_t offset, void *record, size_t size) { return weq::ReadAt(handle_, offset, record, size); }

bool RandomFile::WriteAt(int64_t offset, const void *record, size_t size) {
    // Seeks to the absolute offset from the start of the file and then writes the whole record; a
    // closed file fails at once without a seek.
    return handle_ != nullptr && plat::SetFilePointerEx(handle_, offset, nullptr, plat::FILE_BEGIN) &&
           weq::WriteAll(handle_, record, size);
}

const NodeStore *FileNodes::Get(int64_t i) {
    if (i < 0 || i >= count_) return nullptr;
    // A repeated Get of the same index returns the cached copy without a read; the returned
    // pointer stays valid only until the next Get or Put on this object.
    if (held_ == i) return &record_;
    const int64_t ptr = pointers_[i];
    // The byte offset is the record number times the record size, computed in 64 bits: pointer 3
    // reads at 3 * sizeof(NodeStore), whatever the index i is.
    if (!file_.ReadAt(ptr * static_cast<int64_t>(sizeof(NodeStore)), &record_, sizeof record_)) {
        // Clearing held_ after a failed read keeps a partly filled record_ from being served later
        // as a cached hit.
        held_ = -1;
        char text[160];
        std::snprintf(text, sizeof text, "Can't seek / read the node storage file at %ld ( ptr=%ld )!",
                      static_cast<long>(i), static_cast<long>(ptr));
        ReportError(nullptr, text, caption_.c_str(), kStyleStop);
        return nullptr;
    }
    held_ = i;
    return &record_;
}

bool FileNodes::Put(int64_t i, const NodeStore &record) {
    if (i < 0 || i >= count_) return false;
    const int64_t ptr = pointers_[i];
    if (!file_.WriteAt(ptr * static_cast<int64_t>(sizeof(NodeStore)), &record, sizeof record)) {
        held_ = -1;
        char text[120];
        std::snprintf(text, sizeof text, "Can't seek / write the node storage file at %ld !", static_cast<long>(ptr));
        ReportError(nullptr, text, caption_.c_str(), kStyleStop);
        return false;
    }
    // A successful write also refreshes the cache, so a following Get of the same index sees the
    // new bytes without reading the file.
    record_ = record;
    held_ = i;
    return true;
}

const LinkStore *FileLinks::Get(int64_t i) {
    if (i < 0 || i >= count_) return nullptr;
    if (held_ == i) return &record_;
    const int64_t ptr = pointers_[i];
    // Same offset rule as for nodes, with the link record size; FileLinks only ever reads.
    if (!file_.ReadAt(ptr * static_cast<int64_t>(sizeof(LinkStore)), &record_, sizeof record_)) {
        held_ = -1;
        char text[160];
        std::snprintf(text, sizeof text, "Can't seek / read the link storage file at %ld ( ptr=%ld )!",
                      static_cast<long>(i), static_cast<long>(ptr));
        ReportError(nullptr, text, caption_.c_str(), kStyleStop);
        return nullptr;
    }
    held_ = i;
    return &record_;
}

PageArray<int32_t> LoadNodeStorePtr(HWND owner, int64_t *count, const char *ini) {
    return LoadLivePointers<NodeStore>(owner, count, ini, NodeStoreTexts(kFileMethod));
}

PageArray<int32_t> LoadLinkStorePtr(HWND owner, int64_t *count, const char *ini) {
    return LoadLivePointers<LinkStore>(owner, count, ini, LinkStoreTexts(kFileMethod));
}

void RunFileMethod(HWND owner, const char *ini, bool &ok, bool &wrote) {
    // ProgressMark returning false means the run was cancelled; clearing ok skips every later step
    // while the remaining marks still move the bar to its end.
    auto mark = [&ok](float f) {
        if (!ProgressMark(f)) ok = false;
    };
    const std::string node_path = NetworkFile(ini, kNodeStoreFile);
    const std::string link_path = NetworkFile(ini, kLinkStoreFile);
    int64_t n = 0;
    PageArray<int32_t> node_ptr;
    if (ok) {
        node_ptr = LoadNodeStorePtr(owner, &n, ini);
        if (!node_ptr) ok = false;
    }
    mark(0.55f);
    if (ok) ok = EnoughNodesForNetwork(n);
    PageArray<CommonIndex> node_index;
    if (ok) ok = AllocateNodeIndex(n, &node_index);
    if (ok) {
        // From here on network files may be written, so wrote is set before the first step that
        // can write, even if that step then fails.
        wrote = true;
        const char *caption = "File Error in BRN450_CreateNodeData";
        // Each step builds its own record source and opens the work file itself; the file closes
        // when the source goes out of scope at the end of the block.
        FileNodes nodes(node_ptr.get(), n);
        nodes.SetCaption(caption);
        // Node data creation only reads the node store, so it opens it read-only.
        if (!nodes.Open(node_path, false)) {
            ReportPath(owner, "Can't open the NODESTORE(%s) !", node_path, caption);
            ok = false;
        } else {
            ok = CreateNodeData(owner, nodes, node_index.get(), ini, kFileMethod) != 0;
        }
    }
    mark(0.6f);
    int64_t l = 0;
    PageArray<int32_t> link_ptr;
    if (ok) {
        link_ptr = LoadLinkStorePtr(owner, &l, ini);
        if (!link_ptr) ok = false;
    }
    mark(0.65f);
    if (ok) ok = EnoughLinksForNetwork(l);
    PageArray<CommonIndex> link_index;
    if (ok) ok = AllocateLinkIndex(l, &link_index);
    if (ok) {
        const char *caption = "File Error in BRN450_CreateLinkData";
        FileLinks links(link_ptr.get(), l);
        links.SetCaption(caption);
        if (!links.Open(link_path)) {
            ReportPath(owner, "Can't open LINKSTORE(%s) !", link_path, caption);
            ok = false;
        } else {
            ok = CreateLinkData(owner, links, link_index.get(), ini, kFileMethod) != 0;
        }
    }
    mark(0.7f);
    if (ok) {
        // The dummy links entered here go back into nodestr.~wk record by record.
        const char *caption = "File Error in BRN450_CheckDummyLinkNode";
        FileNodes nodes(node_ptr.get(), n);
        FileLinks links(link_ptr.get(), l);
        nodes.SetCaption(caption);
        links.SetCaption(caption);
        // The dummy link check opens the node store writable because it writes the dummy links it
        // enters back through Put; the link store stays read-only.
        if (!nodes.Open(node_path, true) || !links.Open(link_path)) {
            char text[1100];
            std::snprintf(text, sizeof text, "Can't open the node store (%s) or the link store (%s) !",
                          node_path.c_str(), link_path.c_str());
            ReportError(owner, text, caption, kStyleStop);
            ok = false;
        } else {
            ok = CheckDummyLinkNodes(owner, nodes, node_index.get(), links, ini, kFileMethod) != 0;
        }
    }
    mark(0.75f);
    if (ok) {
        const char *caption = "File Error in BRN450_CreateNetworkData";
        // Network creation gets fresh sources with empty caches, so it reads the node records the
        // dummy link check may have rewritten.
        FileNodes nodes(node_ptr.get(), n);
        FileLinks links(link_ptr.get(), l);
        nodes.SetCaption(caption);
        links.SetCaption(caption);
        if (!nodes.Open(node_path, false)) {
            ReportPath(owner, "Can't open the node store (%s) !", node_path, caption);
            ok = false;
        } else if (!links.Open(link_path)) {
            ReportPath(owner, "Can't open the link store (%s) !", link_path, caption);
            ok = false;
        } else {
            ok = CreateNetworkData(owner, nodes, node_index.get(), links, link_index.get(), ini, kFileMethod) != 0;
        }
    }
}

}  // namespace kvr
