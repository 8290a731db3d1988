/*
 * Reads and writes Windows-style settings files without any cache: each call reads the whole file
 * and Parse splits it into Lines holding byte offsets and views into that text. FindSection and
 * FindKey take the first match without case; reads then copy the result through CopyList or
 * CopyValue, which cut it as Windows does when the buffer is short. WritePrivateProfileString
 * edits the text by those offsets, holding a process mutex and then a flock on the folder, and
 * ReplaceFile puts the new bytes in place by renaming a temporary file. Edits splice only the
 * affected lines, so other lines keep their bytes, comments and line endings.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_internal.h"
#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/text.h"

namespace plat {
namespace {

enum class Kind { kBlank, kComment, kSection, kEntry };

// begin and next let writes cut or splice exact bytes; name and value point into the parsed text,
// which must outlive the lines.
struct Line {
    size_t begin = 0;  // first byte of the line
    size_t next = 0;   // first byte of the following line
    bool has_eol = false;
    Kind kind = Kind::kBlank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // trimmed, quotes stripped
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Empty text gives no lines; a last line without '\n' has has_eol false and next at the end of
// text.
std::vector<Line> Parse(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        size_t eol = text.find('\n', pos);
        line.has_eol = eol != std::string_view::npos;
        line.next = line.has_eol ? eol + 1 : text.size();
        std::string_view body = Trim(text.substr(pos, (line.has_eol ? eol : text.size()) - pos));
        pos = line.next;
        if (body.empty()) {
            line.kind = Kind::kBlank;
        } else if (body.front() == ';') {
            line.kind = Kind::kComment;
        } else if (body.front() == '[') {
            line.kind = Kind::kSection;
            std::string_view inner = body.substr(1);
            // ']' may be the trail byte of a double-byte character.
            size_t i = 0;
            while (i < inner.size() && inner[i] != ']')
                i += (IsDBCSLeadByte(static_cast<unsigned char>(inner[i])) && i + 1 < inner.size()) ? 2 : 1;
            // Without a closing ']' the whole rest is the name: "[abc" names section "abc".
            line.name = Trim(inner.substr(0, i < inner.size() ? i : inner.size()));
        } else {
            line.kind = Kind::kEntry;
            size_t eq = body.find('=');  // '=' is never a trail byte
            // Without '=' the whole line is the key and the value is empty.
            line.name = Trim(body.substr(0, eq));
            std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(body.substr(eq + 1));
            // Only one pair of matching quotes is stripped: 'x' becomes x, while "x' is kept as it
            // is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            line.value = value;
        }
        lines.push_back(line);
    }
    return lines;
}

constexpr size_t kNone = static_cast<size_t>(-1);

// Index of the first section line named name, and one past its last line.
size_t FindSection(const std::vector<Line> &lines, std::string_view name, size_t *end) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Kind::kSection || !EqualNoCase(lines[i].name, name)) continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != Kind::kSection) ++j;
        *end = j;
        return i;
    }
    return kNone;
}

size_t FindKey(const std::vector<Line> &lines, size_t first, size_t end, std::string_view key) {
    for (size_t i = first; i < end; ++i)
        if (lines[i].kind == Kind::kEntry && EqualNoCase(lines[i].name, key)) return i;
    return kNone;
}

// The file's bytes; false when it cannot be read (missing, a folder, ...).
bool ReadWhole(const std::string &native, std::string *text) {
    text->clear();
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Names listed NUL after NUL with a closing NUL, cut as Windows cuts them.
DWORD CopyList(const std::vector<std::string_view> &names, char *out, DWORD size) {
    std::string blob;
    for (std::string_view n : names) {
        blob.append(n);
        blob.push_back('\0');
    }
    if (blob.empty()) blob.push_back('\0');
    blob.push_back('\0');
    if (blob.size() <= size) {
        std::memcpy(out, blob.data(), blob.size());
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(blob.size() - 2 + (names.empty() ? 0 : 1));
    }
    if (size < 2) {
        out[0] = '\0';
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    size_t keep = SafeCutLength(blob, size - 2);
    std::memcpy(out, blob.data(), keep);
    std::memset(out + keep, 0, size - keep);
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

// found_error separates a found value from a copied default; a cut value returns size - 1 with
// ERROR_MORE_DATA, however many bytes CopyCut kept.
DWORD CopyValue(std::string_view value, char *out, DWORD size, DWORD found_error) {
    size_t n = CopyCut(out, size, value);
    if (n < value.size()) {
        SetLastError(ERROR_MORE_DATA);
        return size - 1;
    }
    SetLastError(found_error);
    return static_cast<DWORD>(n);
}

bool HasLineBreak(const char *s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

// Writers of one process queue here first; the folder lock then orders them
// against other processes. The folder is locked rather than the file because
// each write replaces the file's inode.
std::mutex &WriteMutex() {
    static Lasting<std::mutex> mu;
    return *mu;
}

mode_t NewFileMode() {
    // The umask can only be read without changing it through /proc.
    mode_t mask = 022;
    // If /proc cannot be read, the mask stays 022 and new files get 0644; "Umask: 0027" gives
    // 0640.
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// Replaces native by text through a temporary file in the same folder.
bool ReplaceFile(const std::string &native, const std::string &text, mode_t mode) {
    // The temporary file sits in the target's folder so the rename stays on one file system;
    // mkostemp replaces the X's.
    std::string temp = native + ".~XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorForErrno(errno, native));
        return false;
    }
    size_t done = 0;
    bool ok = WriteAll(fd, text.data(), text.size(), &done);
    if (ok && done != text.size()) {
        SetLastError(ERROR_WRITE_FAULT);
        ok = false;
    }
    // No fsync: readers and other writers only ever see the old or the new
    // file, which is what callers rely on, and syncing every settings write
    // would cost more than the write itself.
    if (ok && ::fchmod(fd, mode) != 0) {
        SetLastError(ErrorFromErrno(errno));
        ok = false;
    }
    // A close error is reported only when nothing failed before, so the first error is the one
    // kept.
    if (::close(fd) != 0 && ok) {
        SetLastError(ErrorFromErrno(errno));
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), native.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        ok = false;
    }
    // On any failure the temporary file is removed and the old file stays.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

DWORD GetPrivateProfileString(const char *section, const char *key, const char *def, char *out, DWORD size,
                              const char *file) {
    if (out == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    std::string native;
    // A missing or unreadable file reads as empty, so the default below is returned.
    if (file != nullptr && ResolvePath(file, &native)) ReadWhole(native, &text);
    std::vector<Line> lines = Parse(text);
    // Section names are listed once each in file order, in the spelling of their first line.
    if (section == nullptr) {
        std::vector<std::string_view> names;
        for (const Line &l : lines) {
            if (l.kind != Kind::kSection) continue;
            bool seen = false;
            for (std::string_view n : names) seen = seen || EqualNoCase(n, l.name);
            if (!seen) names.push_back(l.name);
        }
        return CopyList(names, out, size);
    }
    size_t end = 0;
    size_t at = FindSection(lines, section, &end);
    if (key == nullptr) {
        std::vector<std::string_view> names;
        // When the section is missing, the loop starts at lines.size() with end 0 and lists
        // nothing.
        for (size_t i = at == kNone ? lines.size() : at + 1; i < end; ++i) {
            if (lines[i].kind != Kind::kEntry) continue;
            bool seen = false;
            for (std::string_view n : names) seen = seen || EqualNoCase(n, lines[i].name);
            if (!seen) names.push_back(lines[i].name);
        }
        return CopyList(names, out, size);
    }
    size_t k = at == kNone ? kNone : FindKey(lines, at + 1, end, key);
    if (k != kNone) return CopyValue(lines[k].value, out, size, ERROR_SUCCESS);
    std::string_view fallback = def != nullptr ? std::string_view(def) : std::string_view();
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
    return CopyValue(fallback, out, size, ERROR_FILE_NOT_FOUND);
}

UINT GetPrivateProfileInt(const char *section, const char *key, int32_t def, const char *file) {
    if (section == nullptr || key == nullptr || file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(def);
    }
    std::string text;
    std::string native;
    // A missing file returns the default without setting an error.
    if (!ResolvePath(file, &native) || !ReadWhole(native, &text)) return static_cast<UINT>(def);
    std::vector<Line> lines = Parse(text);
    size_t end = 0;
    size_t at = FindSection(lines, section, &end);
    size_t k = at == kNone ? kNone : FindKey(lines, at + 1, end, key);
    if (k == kNone) return static_cast<UINT>(def);
    std::string_view v = lines[k].value;
    // One sign is taken, then digits until the first other character: "12ab" gives 12, "-5" gives
    // 0xFFFFFFFB, and an empty value gives 0 rather than the default.
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Digits past 32 bits wrap around, as the unsigned result of Windows does.
    UINT result = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        result = result * 10u + static_cast<UINT>(c - '0');
    }
    SetLastError(ERROR_SUCCESS);
    return negative ? 0u - result : result;
}

// A null key removes the whole section; a null value removes the key.
BOOL WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file) {
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (section == nullptr) {
        if (key == nullptr && value == nullptr) return 1;  // the flush request of Windows: nothing is cached
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A line break inside a name or value would forge further lines.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string native;
    if (!ResolvePath(file, &native)) return 0;
    struct stat st;
    bool exists = ::lstat(native.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link.
        char *real = ::realpath(native.c_str(), nullptr);
        if (real != nullptr) {
            native = real;
            std::free(real);
        }
        exists = ::stat(native.c_str(), &st) == 0;
    }
    // Only the mode bits are checked: a file with no write bit for anyone is refused.
    if (exists && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    size_t slash = native.find_last_of('/');
    // The folder is taken from the resolved path, so a link's target folder is the one locked.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);

    // The mutex is taken before the folder lock, the order the comment on WriteMutex describes.
    std::lock_guard process_lock(WriteMutex());
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    while (::flock(dir_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Read under the lock so that no other writer's change is lost.
    std::string text;
    // The file is read again under the lock; exists and st are taken anew from what is there now.
    exists = ReadWhole(native, &text);
    if (exists && ::stat(native.c_str(), &st) != 0) exists = false;
    std::vector<Line> lines = Parse(text);
    std::string updated = text;
    size_t end = 0;
    size_t at = FindSection(lines, section, &end);
    if (key == nullptr) {
        if (at != kNone) {
            // Removes the header and everything up to the next section header, its comments and
            // blank lines included.
            size_t stop = end < lines.size() ? lines[end].begin : text.size();
            updated.erase(lines[at].begin, stop - lines[at].begin);
        }
    } else {
        size_t k = at == kNone ? kNone : FindKey(lines, at + 1, end, key);
        if (value == nullptr) {
            // The whole line goes, its line break included.
            if (k != kNone) updated.erase(lines[k].begin, lines[k].next - lines[k].begin);
        } else {
            // The key is written as given and every new entry ends with CRLF.
            std::string entry = std::string(key) + "=" + value + "\r\n";
            if (k != kNone) {
                updated.replace(lines[k].begin, lines[k].next - lines[k].begin, entry);
            } else if (at != kNone) {
                // After the last line of the section that is not blank.
                size_t last = at;
                // Entries go after the last line of the section that is not blank, so the blank
                // lines before the next section stay after it; "[s]\r\na=1" with b=2 becomes
                // "[s]\r\na=1\r\nb=2\r\n".
                for (size_t i = at + 1; i < end; ++i)
                    if (lines[i].kind != Kind::kBlank) last = i;
                if (!lines[last].has_eol) entry.insert(0, "\r\n");
                updated.insert(lines[last].next, entry);
            } else {
                // A new section is appended at the end, after a line break if the text does not
                // end with one.
                if (!updated.empty() && updated.back() != '\n') updated += "\r\n";
                updated += "[" + std::string(section) + "]\r\n" + entry;
            }
        }
    }
    bool ok = true;
    // Unchanged text is not rewritten, except when the file is missing and a value is set, which
    // creates it; an existing file keeps its permission bits.
    if (updated != text || (!exists && value != nullptr && key != nullptr))
        ok = ReplaceFile(native, updated, exists ? (st.st_mode & 07777) : NewFileMode());
    ::close(dir_fd);  // releases the folder lock
    if (ok) SetLastError(ERROR_SUCCESS);
    return ok ? 1 : 0;
}

}  // namespace plat
