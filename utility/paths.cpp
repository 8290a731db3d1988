// Splitting and joining of paths, extensions and the MIF/MID pair.
#include "utility/export_guard.h"
#include "utility/paths.h"

#include <cstring>

#include "platform/file.h"
#include "platform/last_error.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace weq {

namespace {

// SplitPathFile reads at most 1023 characters of its input; anything longer is cut before the
// split.
constexpr size_t kSplitSourceMax = 1023;  // characters of a path that a split looks at
// Each part gets at most 255 characters and the NUL: a 400-character name comes back as 255.
constexpr size_t kSplitPartSize = 256;    // bytes of each output of a split

// A null buffer is skipped, so a caller may ask for only one of the parts.
void PutCut(char *out, size_t size, const std::string &text) {
    if (out != nullptr) CopyCut(out, size, text.c_str());
}

}  // namespace

void SplitPath(const std::string &path, std::string *folder, std::string *name) {
    // No separator at all means the whole path is the name and the folder is empty.
    const ptrdiff_t sep = LastSeparator(path.c_str(), true);
    if (sep < 0) {
        if (folder != nullptr) folder->clear();
        if (name != nullptr) *name = path;
        return;
    }
    const size_t at = static_cast<size_t>(sep);
    // A ':' stays in the folder ("D:abc" gives "D:"), and a separator at index 0 stays as the root
    // ("/a.txt" gives "/"); any other separator is dropped ("/data/map/road.mif" gives
    // "/data/map").
    if (folder != nullptr) *folder = path.substr(0, (path[at] == ':' || at == 0) ? at + 1 : at);
    if (name != nullptr) *name = path.substr(at + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    // No second separator is added: "D:\map\" and "a.txt" give "D:\map\a.txt".
    return EndsWithSlash(folder.c_str()) ? folder + name : folder + '/' + name;
}

std::string ReplaceExtension(const std::string &path, const char *ext) {
    const ptrdiff_t dot = ExtensionDot(path.c_str());
    // Only a dot past index 0 is replaced; with none, or a dot at index 0, ext is appended, so
    // ".x" becomes ".x.mid".
    return (dot > 0 ? path.substr(0, static_cast<size_t>(dot)) : path) + ext;
}

}  // namespace weq

namespace {

// Null gives an empty string; otherwise the text is taken up to the length FitLen allows within
// max.
std::string Text(const char *s, size_t max = static_cast<size_t>(-1)) {
    return s == nullptr ? std::string() : std::string(s, weq::FitLen(s, max));
}

// A null out writes nothing, and a null path gives an empty out. Otherwise at most 259 characters
// are read, and the result is cut to a 260-byte buffer.
void MakeCompanion(const char *path, char *out, const char *ext) {
    if (out == nullptr) return;
    if (path == nullptr) {
        out[0] = '\0';
        return;
    }
    weq::CopyCut(out, weq::kPathSize, weq::ReplaceExtension(Text(path, weq::kPathSize - 1), ext).c_str());
}

}  // namespace

namespace weq {

int32_t CombinePathFile(char *out, const char *folder, const char *name) {
    if (out == nullptr) return weq::kJoinInvalid;
    // Both inputs are copied into strings before out is touched, which is what lets out be the
    // folder's own buffer.
    const std::string joined = weq::JoinPath(Text(folder, weq::kPathSize), Text(name, weq::kPathSize));
    // CopyCut fails when it had to cut. For example, a 250-character folder, '/' and a
    // 14-character name make 265 characters, over 259, so the result is kJoinCut.
    return weq::CopyCut(out, weq::kPathSize, joined.c_str()) ? weq::kJoinOk : weq::kJoinCut;
}

void MifToMid(const char *mif, char *out) {
    MakeCompanion(mif, out, ".mid");
}

void SplitPathFile(const char *path, char *folder, char *name) {
    std::string f, n;
    weq::SplitPath(Text(path, weq::kSplitSourceMax), &f, &n);
    weq::PutCut(folder, weq::kSplitPartSize, f);
    weq::PutCut(name, weq::kSplitPartSize, n);
}

}  // namespace weq

extern "C" {

void WEQ_SplitPathFile(const char *path, char *folder, char *name) {
    weq::Guarded(__func__, weq::kNoResult, [&] { weq::SplitPathFile(path, folder, name); });
}

// Both inputs are taken before anything is written, so out may be the folder's
// (or the name's) own buffer.
int32_t WEQ_CombinePathFile(char *out, const char *folder, const char *name) {
    return weq::Guarded(__func__, weq::kJoinInvalid, [&]() -> int32_t {
        return weq::CombinePathFile(out, folder, name);
    });
}

int32_t WEQ_SplitExtention(const char *path, char *base, char *extension) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A null path empties base, leaves extension untouched and reports 0.
        if (path == nullptr) {
            weq::PutCut(base, weq::kSplitPartSize, std::string());
            return 0;
        }
        const ptrdiff_t dot = weq::ExtensionDot(path);
        // Without a dot, base gets the whole path, extension is not written, and the result is 0.
        if (dot < 0) {
            weq::PutCut(base, weq::kSplitPartSize, path);
            return 0;
        }
        weq::PutCut(base, weq::kSplitPartSize, std::string(path, static_cast<size_t>(dot)));
        // The extension keeps its dot and starts at the last one: "a.tar.gz" gives "a.tar" and
        // ".gz".
        weq::PutCut(extension, weq::kSplitPartSize, path + dot);
        return 1;
    });
}

void WEQ_EnsureExtention(char *path, const char *extension) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (path == nullptr || extension == nullptr) return;
        // The wanted extension always begins with one dot, so "csv" and ".csv" both give ".csv".
        const std::string wanted = (extension[0] == '.' ? "" : ".") + std::string(extension);
        std::string text = Text(path, weq::kPathSize - 1);
        const ptrdiff_t dot = weq::ExtensionDot(text.c_str());
        if (dot >= 0) {
            // Equal without case means nothing is written, so "a.csv" keeps its case when ".CSV"
            // is asked for.
            if (weq::EqualNoCase(text.c_str() + dot, wanted.c_str())) return;
            text.resize(static_cast<size_t>(dot));
        } else {
            // Trailing blanks are dropped only when there is no extension ("name " gives "name").
            // The text is trimmed in place, so the string is resized to the new strlen.
            weq::RemoveTrailingBlanks(text.data());
            text.resize(std::strlen(text.c_str()));
        }
        // The result is cut to 260 bytes: a 258-character name plus ".csv" keeps 259 characters.
        weq::CopyCut(path, weq::kPathSize, (text + wanted).c_str());
    });
}

// The extension is looked for in the file part only: a name without one gets
// ".mid" appended rather than naming a file in the folder above.
void WEQ_MIFtoMID(const char *mif, char *out) {
    weq::Guarded(__func__, weq::kNoResult, [&] { weq::MifToMid(mif, out); });
}

void WEQ_MIDtoMIF(const char *mid, char *out) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        // Same as WEQ_MIFtoMID, with ".mif" as the new extension.
        MakeCompanion(mid, out, ".mif");
    });
}

// Linux keeps no short names: the long form of an existing path is the path.
uint32_t WEQ_GetLongPathName(const char *short_path, char *out, uint32_t size) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        // A null or empty path is refused with an invalid-parameter error before the file system
        // is asked.
        if (short_path == nullptr || short_path[0] == '\0') {
            plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
            return 0;
        }
        // A path that does not exist gives 0, leaving the platform's own error.
        if (plat::GetFileAttributes(short_path) == plat::INVALID_FILE_ATTRIBUTES) return 0;
        const size_t len = std::strlen(short_path);
        // When out is null or too small, the result is the size needed with the NUL: a
        // 10-character path with size 10 gives 11.
        if (out == nullptr || size <= len) return static_cast<uint32_t>(len + 1);
        // memmove, so out may overlap short_path.
        std::memmove(out, short_path, len + 1);
        // On success the count excludes the NUL.
        return static_cast<uint32_t>(len);
    });
}

}  // extern "C"
