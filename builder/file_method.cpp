#include "builder/file_method.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "platform/file.h"

namespace kvr {
namespace {

constexpr CompileMethod kFileMethod = {'F'};

struct PtrTexts {
    const char *step;
    const char *file;
    const char *alloc;
    const char *open;
    const char *read;
    const char *alloc_caption;
    const char *file_caption;
    const char *log;
};

// The record numbers of the live records (code at offset 0 not zero) of a work file.
template <class T>
PageArray<int32_t> LoadLivePointers(HWND owner, int64_t *count, const char *ini, const PtrTexts &texts) {
    *count = 0;
    if (!StepText(texts.step)) return {};
    const int32_t code_length = GetCodeLength(ini);
    std::string path = NetworkFile(ini, texts.file);
    const int64_t records = FileRecordCount(path, sizeof(T));
    PageArray<int32_t> pointers;
    bool ok = false;
    int64_t live = 0;
    do {
        // Record numbers are 32 bits wide, as in the network files.
        if (records > std::numeric_limits<int32_t>::max() - 2 ||
            !pointers.Allocate(static_cast<uint64_t>(records + 2))) {
            char text[120];
            std::snprintf(text, sizeof text, texts.alloc, static_cast<long>(records));
            ReportError(owner, text, texts.alloc_caption, kStyleStop);
            break;
        }
        File file(path, File::kRead);
        if (!file.IsOpen()) {
            char text[600];
            std::snprintf(text, sizeof text, texts.open, path.c_str());
            ReportError(owner, text, texts.file_caption, kStyleStop);
            break;
        }
        RecordStream<T> stream(file);
        int64_t i = 0;
        for (; i < records; ++i) {
            const T *record = stream.Next();
            if (record == nullptr) break;
            double code;
            std::memcpy(&code, record, sizeof code);
            if (IsZeroCode(code, code_length)) continue;
            pointers[live++] = static_cast<int32_t>(i);
        }
        if (i < records) {
            char text[600];
            std::snprintf(text, sizeof text, texts.read, path.c_str(), static_cast<long>(i));
            ReportError(owner, text, texts.file_caption, kStyleStop);
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        pointers.Free();
        live = 0;
    }
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, texts.log, static_cast<long>(live), static_cast<long>(records), ok ? 1 : 0);
    *count = live;
    return pointers;
}

void ReportPath(HWND owner, const char *format, const std::string &path, const char *caption) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(owner, text, caption, kStyleStop);
}

}  // namespace

bool RandomFile::Open(const std::string &path, bool writable) {
    Close();
    DWORD access = plat::GENERIC_READ | (writable ? plat::GENERIC_WRITE : 0);
    HANDLE h = plat::CreateFile(path.c_str(), access, writable ? 0 : plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                plat::FILE_FLAG_RANDOM_ACCESS);
    handle_ = h == plat::INVALID_HANDLE_VALUE ? nullptr : h;
    return handle_ != nullptr;
}

void RandomFile::Close() {
    if (handle_) plat::CloseHandle(handle_);
    handle_ = nullptr;
}

bool RandomFile::ReadAt(int64_t offset, void *record, size_t size) {
    DWORD done = 0;
    return handle_ != nullptr && plat::SetFilePointerEx(handle_, offset, nullptr, plat::FILE_BEGIN) &&
           plat::ReadFile(handle_, record, static_cast<DWORD>(size), &done) && done == size;
}

bool RandomFile::WriteAt(int64_t offset, const void *record, size_t size) {
    DWORD done = 0;
    return handle_ != nullptr && plat::SetFilePointerEx(handle_, offset, nullptr, plat::FILE_BEGIN) &&
           plat::WriteFile(handle_, record, static_cast<DWORD>(size), &done) && done == size;
}

const NodeStore *FileNodes::Get(int64_t i) {
    if (i < 0 || i >= count_) return nullptr;
    if (held_ == i) return &record_;
    const int64_t ptr = pointers_[i];
    if (!file_.ReadAt(ptr * static_cast<int64_t>(sizeof(NodeStore)), &record_, sizeof record_)) {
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
    record_ = record;
    held_ = i;
    return true;
}

const LinkStore *FileLinks::Get(int64_t i) {
    if (i < 0 || i >= count_) return nullptr;
    if (held_ == i) return &record_;
    const int64_t ptr = pointers_[i];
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
    static const PtrTexts kTexts = {"Loading Nodes(F)...",
                                    kNodeStoreFile,
                                    "Can't allocate the memory for NodeStorePtr (rec=%ld) !",
                                    "Can't open the NODESTORE(%s) !",
                                    "Can't read the NodeStore(%s) at %ld!",
                                    "File Error in BRN450_LoadNodeStorePtr",
                                    "File Error in BRN450_LoadNodeStorePtr",
                                    "lnNumNode=%ld, lnNumRec(NodeStore)=%ld, BRN450_LoadNodeStorePtr returns=%d"};
    return LoadLivePointers<NodeStore>(owner, count, ini, kTexts);
}

PageArray<int32_t> LoadLinkStorePtr(HWND owner, int64_t *count, const char *ini) {
    static const PtrTexts kTexts = {"Loading Links(F)...",
                                    kLinkStoreFile,
                                    "Can't allocate the memory for the LinkStorePtr (rec=%ld)!",
                                    "Can't open LINKSTORE(%s) !",
                                    "Can't read the LINKSTORE(%s) at %ld !",
                                    "Memory Error in BRN450_LoadLinkStorePtr",
                                    "File Error in BRN450_LoadLinkStorePtr",
                                    "lnNumLink=%ld, lnNumRec(LinkStore)=%ld, BRN450_LoadLinkStorePtr returns=%d"};
    return LoadLivePointers<LinkStore>(owner, count, ini, kTexts);
}

void RunFileMethod(HWND owner, const char *ini, bool &ok, bool &wrote) {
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
        wrote = true;
        const char *caption = "File Error in BRN450_CreateNodeData";
        FileNodes nodes(node_ptr.get(), n);
        nodes.SetCaption(caption);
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
