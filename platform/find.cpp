/*
 * FindFirstFile splits the pattern into a folder and a last component, reads the folder once,
 * keeps the names that MatchWildcard accepts, sorts them and fills a WIN32_FIND_DATA for each
 * before registering the list as a FindSearch in the handle table. FindNextFile only hands out the
 * next stored entry, so files created, removed or changed after the first call never show in a
 * search. FindClose checks that the handle names a search before passing it on to CloseHandle.
 * MatchWildcard splits pattern and name into characters with Chars, and Match then compares those
 * characters.
 */
#include "platform/find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_internal.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace plat {
namespace {

// Entries are filled completely before the search is registered; next is the index of the entry
// FindNextFile returns, and mu guards it when several threads step one handle.
struct FindSearch : KernelObject {
    std::mutex mu;
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

// Splits text into characters (one or two bytes each).
std::vector<std::string_view> Chars(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        // A lead byte that is the last byte of the text has no trail byte to join, so it stands
        // alone as one character.
        size_t len = (IsDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

// Keeps only the most recent '*' and, on a mismatch, lets it swallow one more character and
// retries. "a*b*c" against "aXbYbZc": 'X' fails against 'b', so the first star takes "X" and 'b'
// matches; the second star then grows over "Y", "b", "Z" until 'c' matches the last character.
bool Match(const std::vector<std::string_view> &p, const std::vector<std::string_view> &n) {
    size_t pi = 0;
    size_t ni = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == "*") {
            star = pi++;
            resume = ni;
        } else if (pi < p.size() && (p[pi] == "?" || EqualNoCase(p[pi], n[ni]))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == "*") ++pi;
    return pi == p.size();
}

// The memset leaves the reserved fields and cAlternateFileName zero; CopyCut keeps the name within
// cFileName.
void FillEntry(const std::string &folder, const char *name, WIN32_FIND_DATA *out) {
    std::memset(out, 0, sizeof *out);
    CopyCut(out->cFileName, sizeof out->cFileName, name);
    // In the root the name is joined to "/" directly, giving "/name" and not "//name".
    std::string full = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
    struct statx sx;
    // AT_SYMLINK_NOFOLLOW makes a symbolic link report its own mode, so a link to a folder is not
    // listed as a folder.
    if (::statx(AT_FDCWD, full.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        out->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;  // vanished meanwhile: still listed, as Windows would
        return;
    }
    out->dwFileAttributes = AttributesFromMode(sx.stx_mode);
    FileTimesOf(sx, &out->ftCreationTime, &out->ftLastAccessTime, &out->ftLastWriteTime);
    // Folders report size 0; a 5 GiB file (0x140000000) gives high word 1 and low word 0x40000000.
    uint64_t size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    auto n = Chars(name);
    // "a*.*" against "abc" fails here, since the name has no dot, and succeeds below as "a*".
    if (Match(Chars(pattern), n)) return true;
    // A trailing ".*" also stands for "no extension at all".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return Match(Chars(pattern.substr(0, pattern.size() - 2)), n);
    return false;
}

HANDLE FindFirstFile(const char *pattern, WIN32_FIND_DATA *data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    size_t len = std::strlen(pattern);
    // The length is counted in bytes of the pattern as given, before any conversion.
    if (len >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = ToNativePath(pattern);
    size_t slash = native.find_last_of('/');
    std::string name_pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    std::string folder = ".";
    // No slash means the current folder; a slash at index 0 means the root, since the folder part
    // would be empty.
    if (slash == 0) {
        folder = "/";
    } else if (slash != std::string::npos) {
        std::string given = native.substr(0, slash);
        // Returns without setting an error of its own.
        if (!ResolvePath(given.c_str(), &folder)) return INVALID_HANDLE_VALUE;
    }
    // A pattern ending in a separator, such as "dir/", has an empty name part.
    if (name_pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (struct dirent *e = ::readdir(dir)) {
        // "." and ".." are dropped by name: nothing says they come first.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (MatchWildcard(name_pattern, e->d_name)) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    if (names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Names equal without case are ordered by their bytes, so the listing has one fixed order
    // whatever readdir returned.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    auto search = std::make_shared<FindSearch>();
    search->entries.resize(names.size());
    // Every entry is stat'ed now, so FindNextFile never touches the disk.
    for (size_t i = 0; i < names.size(); ++i) FillEntry(folder, names[i].c_str(), &search->entries[i]);
    *data = search->entries[0];
    search->next = 1;
    HANDLE handle = RegisterObject(search);
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // Success clears the last error.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA *data) {
    // A file descriptor, an unknown value or another kind of kernel object all yield null here and
    // are refused.
    auto s = LookupObjectAs<FindSearch>(search);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The shared_ptr from the lookup keeps the search alive even if FindClose runs meanwhile.
    std::lock_guard lock(s->mu);
    if (s->next >= s->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return 0;
    }
    *data = s->entries[s->next++];
    return 1;
}

BOOL FindClose(HANDLE search) {
    // Without this check a file handle would be closed by CloseHandle; the tests expect it left
    // open.
    if (!LookupObjectAs<FindSearch>(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CloseHandle(search);
}

}  // namespace plat
