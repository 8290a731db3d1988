/*
 * Emulates the Windows registry API over one text file per hive, kept in a per-user or shared data
 * folder. Each call loads the whole hive file. Changes go through Modify, which takes an exclusive
 * flock on a side lock file, reloads, applies a lambda, and replaces the file by writing a
 * temporary copy and renaming it. Key handles are KernelObjects that record hive, path and
 * requested access, while the three predefined root handles decode directly to a hive with full
 * access. Key and value names compare case-insensitively, and keys keep the spelling they were
 * created with.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/locations.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace plat {
namespace {

// The order matches the predefined root handles: Resolve turns 0x80000000 + n into hive n.
enum Hive { kClassesRoot, kCurrentUser, kLocalMachine, kHiveCount };
const char *const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE"};
// The longest single key name that SplitKeyPath accepts.
constexpr size_t kMaxKeyNameLength = 255;
// The longest value name that RegSetValueEx accepts.
constexpr size_t kMaxValueNameLength = 16383;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    // Raw value bytes; string types keep their terminating NUL in this buffer.
    std::string data;
};

struct Key {
    std::string path;  // names joined by '\', as first created
    std::vector<Value> values;
};

struct HiveData {
    // Keys are stored flat with full paths, one entry per key, including the intermediate keys
    // that RegCreateKeyEx adds. Find is a linear case-insensitive scan.
    std::vector<Key> keys;  // the root key is implicit

    Key *Find(const std::string &path) {
        for (auto &k : keys)
            if (EqualNoCase(k.path, path)) return &k;
        return nullptr;
    }
    // The empty path is the hive root, which always exists.
    bool Exists(const std::string &path) { return path.empty() || Find(path); }
    // Matches any key under `path` at any depth: with path "a", the key "A\b" has a '\' at index 1
    // and an equal prefix.
    bool HasSubkeys(const std::string &path) {
        for (auto &k : keys)
            if (k.path.size() > path.size() + 1 && k.path[path.size()] == '\\' &&
                EqualNoCase(std::string_view(k.path).substr(0, path.size()), path))
                return true;
        return false;
    }
};

// `access` is the mask requested at open time. The value calls check it, and RegCreateKeyEx checks
// KEY_CREATE_SUB_KEY on the base handle when it must create a key.
struct KeyObject final : KernelObject {
    Hive hive;
    std::string path;
    DWORD access;
    KeyObject(Hive h, std::string p, DWORD a) : hive(h), path(std::move(p)), access(a) {}
};

// ---- Locations and text ------------------------------------------------------

std::string HiveFolder(Hive hive) {
    // HKEY_CURRENT_USER lives in the per-user data folder; the other two hives live in the shared
    // one.
    std::string folder;
    GetSpecialFolder(hive == kCurrentUser ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA, &folder);
    return folder + "/weq-registry";
}
std::string HiveFile(Hive hive) { return HiveFolder(hive) + "/" + kHiveNames[hive] + ".reg"; }

// Escapes control characters, DEL, '%', '"' and '\' as %XX so that names and strings cannot break
// the line format; for example a\b becomes a%5Cb, since '\' is 0x5C.
std::string Encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '\\') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Encode leniently: a '%' not followed by two hex digits is kept as a literal character.
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits a key path at its '\' separators (not at a double-byte character's
// trail byte). False for a name that is too long.
bool SplitKeyPath(const char *subkey, std::vector<std::string> *names) {
    names->clear();
    // A NULL subkey yields no names, so the call addresses the base key itself.
    if (!subkey) return true;
    std::string_view s(subkey);
    std::string current;
    for (size_t i = 0; i < s.size();) {
        if (IsSeparatorAt(s, i) && s[i] == '\\') {
            if (!current.empty()) names->push_back(current);
            current.clear();
            ++i;
            continue;
        }
        size_t step = IsDBCSLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        current.append(s.substr(i, step));
        i += step;
    }
    if (!current.empty()) names->push_back(current);
    for (auto &n : *names)
        if (n.size() > kMaxKeyNameLength) return false;
    return true;
}

// Joins only the first `count` names, which lets RegCreateKeyEx build each intermediate path.
std::string JoinPath(const std::string &base, const std::vector<std::string> &names, size_t count) {
    std::string path = base;
    for (size_t i = 0; i < count; ++i) {
        if (!path.empty()) path += '\\';
        path += names[i];
    }
    return path;
}

// ---- Reading and writing hive files ---------------------------------------------

bool ParseValue(const std::string &line, Value *v) {
    size_t pos;
    if (line[0] == '@') {
        v->name.clear();
        pos = 1;
    } else {
        size_t close = line.find('"', 1);
        if (close == std::string::npos) return false;
        v->name = Decode(std::string_view(line).substr(1, close - 1));
        pos = close + 1;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string rest = line.substr(pos + 1);
    auto quoted = [&](size_t at) -> bool {
        if (rest.size() < at + 2 || rest[at] != '"' || rest.back() != '"') return false;
        v->data = Decode(std::string_view(rest).substr(at + 1, rest.size() - at - 2));
        // Serialize uses text form only for data ending in a single NUL, which it drops; the NUL
        // is restored here.
        v->data += '\0';
        return true;
    };
    if (rest.rfind("sz:", 0) == 0) {
        v->type = REG_SZ;
        return quoted(3);
    }
    if (rest.rfind("expand_sz:", 0) == 0) {
        v->type = REG_EXPAND_SZ;
        return quoted(10);
    }
    if (rest.rfind("dword:", 0) == 0) {
        unsigned int d = 0;
        if (std::sscanf(rest.c_str() + 6, "%8x", &d) != 1) return false;
        v->type = REG_DWORD;
        // Kept as four bytes in host order, the layout that Serialize reads back with memcpy.
        v->data.assign(reinterpret_cast<const char *>(&d), 4);
        return true;
    }
    unsigned int type = 0;
    int used = 0;
    if (std::sscanf(rest.c_str(), "hex(%u):%n", &type, &used) != 1 || used == 0) return false;
    v->type = type;
    v->data.clear();
    // Each byte is two hex digits plus one separator character, hence the step of 3; a single
    // dangling digit at the end is ignored.
    for (size_t i = static_cast<size_t>(used); i + 1 < rest.size() + 1;) {
        if (i + 2 > rest.size()) break;
        int hi = HexDigit(rest[i]), lo = HexDigit(rest[i + 1]);
        if (hi < 0 || lo < 0) return false;
        v->data += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    return true;
}

// A missing or unreadable file reads as an empty hive. Comments, malformed lines and value lines
// outside a section are skipped. A repeated section merges into the key already loaded for that
// path, and for a repeated value name the first line wins.
HiveData Load(Hive hive) {
    HiveData data;
    std::ifstream in(HiveFile(hive), std::ios::binary);
    std::string line;
    Key *current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) {
                current = nullptr;
                continue;
            }
            std::string path;
            std::string_view body = std::string_view(line).substr(1, close - 1);
            size_t start = 0;
            for (;;) {  // raw '\' separate the names; a name's own 0x5C bytes are escaped
                size_t sep = body.find('\\', start);
                std::string name = Decode(body.substr(start, sep == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : sep - start));
                // Empty names from doubled separators are dropped, as SplitKeyPath does.
                if (!name.empty()) path += (path.empty() ? "" : "\\") + name;
                if (sep == std::string_view::npos) break;
                start = sep + 1;
            }
            current = nullptr;
            // A section that names only the root gets no key, so the value lines under it are
            // skipped.
            if (path.empty()) continue;
            current = data.Find(path);
            if (!current) {
                data.keys.push_back(Key{path, {}});
                current = &data.keys.back();
            }
            continue;
        }
        if (!current || (line[0] != '@' && line[0] != '"')) continue;
        Value v;
        if (!ParseValue(line, &v)) continue;
        bool seen = false;
        for (auto &old : current->values)
            seen = seen || EqualNoCase(old.name, v.name);
        if (!seen) current->values.push_back(std::move(v));
    }
    return data;
}

// Writes one section per key, escaping each name between its raw '\' separators, and one line per
// value.
std::string Serialize(const HiveData &data) {
    std::string out = "; registry hive\n";
    char buf[32];
    for (const auto &key : data.keys) {
        out += "\n[";
        size_t start = 0;
        for (;;) {
            size_t sep = start;
            while (sep < key.path.size() && !(key.path[sep] == '\\' && IsSeparatorAt(key.path, sep)))
                sep += IsDBCSLeadByte(static_cast<unsigned char>(key.path[sep])) ? 2 : 1;
            // A lead byte in the last position steps past the end, hence the clamp.
            if (sep > key.path.size()) sep = key.path.size();
            out += Encode(std::string_view(key.path).substr(start, sep - start));
            if (sep >= key.path.size()) break;
            out += '\\';
            start = sep + 1;
        }
        out += "]\n";
        for (const auto &v : key.values) {
            out += v.name.empty() ? std::string("@") : "\"" + Encode(v.name) + "\"";
            out += '=';
            const std::string &d = v.data;
            // Text form is used only when the data holds exactly one NUL, at its end. For example
            // "ab" plus NUL is written as sz:"ab", while data with an inner NUL or no NUL falls
            // back to hex.
            bool text = (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !d.empty() &&
                        d.back() == '\0' && d.find('\0') == d.size() - 1;
            if (text) {
                out += v.type == REG_SZ ? "sz:\"" : "expand_sz:\"";
                out += Encode(std::string_view(d).substr(0, d.size() - 1));
                out += '"';
            } else if (v.type == REG_DWORD && d.size() == 4) {
                uint32_t x;
                std::memcpy(&x, d.data(), 4);
                std::snprintf(buf, sizeof buf, "dword:%08x", x);
                out += buf;
            } else {
                std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
                out += buf;
                for (size_t i = 0; i < d.size(); ++i) {
                    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(d[i]));
                    out += buf;
                }
            }
            out += '\n';
        }
    }
    return out;
}

// Loops over short writes and retries on EINTR; any other failure, or a write of zero bytes,
// returns false.
bool WriteAll(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Runs `change` on the hive under its lock and stores the result when
// `change` returns ERROR_SUCCESS and reports that it changed something.
template <class Change>
LSTATUS Modify(Hive hive, Change change) {
    std::string folder = HiveFolder(hive);
    if (!MakeFolders(folder)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    std::string file = HiveFile(hive);
    // The lock lives in its own file because every change replaces the hive file by rename, and a
    // lock held on the hive file would stay with the old file.
    int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The hive is reloaded under the lock, so changes made by other processes since any earlier
    // Load are not lost.
    HiveData data = Load(hive);
    bool changed = false;
    LSTATUS result = change(data, &changed);
    if (result == static_cast<LSTATUS>(ERROR_SUCCESS) && changed) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%u.%u", static_cast<unsigned>(::getpid()),
                      static_cast<unsigned>(GetCurrentThreadId()));
        std::string temp = file + suffix;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // Write, fsync, close and rename must all succeed. The rename swaps in the complete file
        // at once, so a Load without the lock sees either the old hive or the new one.
        bool ok = fd >= 0 && WriteAll(fd, Serialize(data)) && ::fsync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
        // On any failure the temporary copy is removed and the hive file is left as it was.
        if (!ok) {
            ::unlink(temp.c_str());
            result = static_cast<LSTATUS>(ERROR_WRITE_FAULT);
        }
    }
    ::close(lock);  // drops the flock
    return result;
}

// ---- Handles ---------------------------------------------------------------------

bool Resolve(HKEY key, Hive *hive, std::string *path, DWORD *access) {
    // Predefined roots have no KernelObject: the handle value itself selects the hive, with an
    // empty path and full access.
    auto v = reinterpret_cast<uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000002u) {
        *hive = static_cast<Hive>(v - 0x80000000u);
        path->clear();
        *access = KEY_ALL_ACCESS;
        return true;
    }
    auto object = LookupObjectAs<KeyObject>(static_cast<HANDLE>(key));
    if (!object) return false;
    *hive = object->hive;
    *path = object->path;
    *access = object->access;
    return true;
}

HKEY NewKeyHandle(Hive hive, const std::string &path, DWORD access) {
    return static_cast<HKEY>(RegisterObject(std::make_shared<KeyObject>(hive, path, access)));
}

// The stored spelling of an existing key path (keys keep the case they were made with).
std::string StoredPath(HiveData &data, const std::string &path) {
    // Falls back to the requested spelling when the key does not exist.
    Key *k = data.Find(path);
    return k ? k->path : path;
}

constexpr LSTATUS Status(DWORD code) { return static_cast<LSTATUS>(code); }

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, const char *subkey, DWORD, DWORD access, HKEY *result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    Hive hive;
    std::string base;
    DWORD base_access;
    if (!Resolve(key, &hive, &base, &base_access)) return Status(ERROR_INVALID_HANDLE);
    std::vector<std::string> names;
    if (!SplitKeyPath(subkey, &names)) return Status(ERROR_INVALID_PARAMETER);
    std::string path = JoinPath(base, names, names.size());
    HiveData data = Load(hive);
    // ERROR_KEY_DELETED marks a handle whose own key has since been deleted, as distinct from a
    // subkey that is simply missing.
    if (!data.Exists(path)) return Status(base.empty() || data.Exists(base) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
    *result = NewKeyHandle(hive, StoredPath(data, path), access);
    return Status(ERROR_SUCCESS);
}

LSTATUS RegCreateKeyEx(HKEY key, const char *subkey, DWORD, char *, DWORD, DWORD access,
                       const void *, HKEY *result, DWORD *disposition) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    Hive hive;
    std::string base;
    DWORD base_access;
    if (!Resolve(key, &hive, &base, &base_access)) return Status(ERROR_INVALID_HANDLE);
    std::vector<std::string> names;
    if (!SplitKeyPath(subkey, &names)) return Status(ERROR_INVALID_PARAMETER);
    std::string path = JoinPath(base, names, names.size());
    bool created = false;
    std::string stored;
    // Runs under the hive lock; `created` and `stored` carry the results out of the lambda.
    LSTATUS r = Modify(hive, [&](HiveData &data, bool *changed) {
        if (!data.Exists(base)) return Status(ERROR_KEY_DELETED);
        if (!data.Exists(path)) {
            if (!(base_access & KEY_CREATE_SUB_KEY)) return Status(ERROR_ACCESS_DENIED);
            // Example: base is empty, the names are Software, New and Deep, and only SOFTWARE is
            // stored. At i = 1 the loop finds SOFTWARE, so base becomes SOFTWARE and the names
            // shrink to New and Deep. The loop then restarts and adds SOFTWARE\New and
            // SOFTWARE\New\Deep.
            for (size_t i = 1; i <= names.size(); ++i) {
                std::string p = JoinPath(base, names, i);
                if (Key *k = data.Find(p)) {  // keep the stored spelling of what exists
                    base = k->path;
                    names.erase(names.begin(), names.begin() + static_cast<ptrdiff_t>(i));
                    // Reset to 0 so that the loop's increment restarts it at 1 against the
                    // shortened list.
                    i = 0;
                    continue;
                }
                data.keys.push_back(Key{p, {}});
            }
            created = true;
            *changed = true;
        }
        stored = StoredPath(data, path);
        return Status(ERROR_SUCCESS);
    });
    if (r != Status(ERROR_SUCCESS)) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewKeyHandle(hive, stored, access);
    return Status(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY key) {
    auto v = reinterpret_cast<uintptr_t>(key);
    // Predefined root handles are never registered, so closing one does nothing.
    if (v >= 0x80000000u && v <= 0x80000002u) return Status(ERROR_SUCCESS);
    if (!LookupObjectAs<KeyObject>(static_cast<HANDLE>(key))) return Status(ERROR_INVALID_HANDLE);
    CloseHandle(static_cast<HANDLE>(key));
    return Status(ERROR_SUCCESS);
}

LSTATUS RegQueryValueEx(HKEY key, const char *name, DWORD *, DWORD *type, uint8_t *data, DWORD *size) {
    Hive hive;
    std::string path;
    DWORD access;
    if (!Resolve(key, &hive, &path, &access)) return Status(ERROR_INVALID_HANDLE);
    if (data && !size) return Status(ERROR_INVALID_PARAMETER);
    if (!(access & KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    HiveData hive_data = Load(hive);
    if (!hive_data.Exists(path)) return Status(ERROR_KEY_DELETED);
    Key *k = hive_data.Find(path);
    if (!k) return Status(ERROR_FILE_NOT_FOUND);  // the root keys hold no values
    std::string_view wanted = name ? name : "";
    for (const auto &v : k->values) {
        if (!EqualNoCase(v.name, wanted)) continue;
        if (type) *type = v.type;
        DWORD needed = static_cast<DWORD>(v.data.size());
        // Without a size pointer only the type is reported; with a size but no data buffer, the
        // needed size comes back with ERROR_SUCCESS.
        if (!size) return Status(ERROR_SUCCESS);
        // A short buffer gets ERROR_MORE_DATA and the needed size, and nothing is copied.
        if (data && *size < needed) {
            *size = needed;
            return Status(ERROR_MORE_DATA);
        }
        if (data) std::memcpy(data, v.data.data(), needed);
        *size = needed;
        return Status(ERROR_SUCCESS);
    }
    return Status(ERROR_FILE_NOT_FOUND);
}

LSTATUS RegSetValueEx(HKEY key, const char *name, DWORD, DWORD type, const uint8_t *data, DWORD size) {
    Hive hive;
    std::string path;
    DWORD access;
    if (!Resolve(key, &hive, &path, &access)) return Status(ERROR_INVALID_HANDLE);
    if ((!data && size) || (name && std::strlen(name) > kMaxValueNameLength))
        return Status(ERROR_INVALID_PARAMETER);
    if (!(access & KEY_SET_VALUE)) return Status(ERROR_ACCESS_DENIED);
    if (path.empty()) return Status(ERROR_ACCESS_DENIED);  // no values on the hive roots
    std::string value_name = name ? name : "";
    // A NULL data pointer with size 0 stores an empty value.
    std::string bytes(reinterpret_cast<const char *>(data), data ? size : 0);
    return Modify(hive, [&](HiveData &hive_data, bool *changed) {
        Key *k = hive_data.Find(path);
        if (!k) return Status(ERROR_KEY_DELETED);
        *changed = true;
        for (auto &v : k->values) {
            if (EqualNoCase(v.name, value_name)) {
                // An existing value keeps its stored name spelling; only its type and data change.
                v.type = type;
                v.data = bytes;
                return Status(ERROR_SUCCESS);
            }
        }
        k->values.push_back(Value{value_name, type, bytes});
        return Status(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteValue(HKEY key, const char *name) {
    Hive hive;
    std::string path;
    DWORD access;
    if (!Resolve(key, &hive, &path, &access)) return Status(ERROR_INVALID_HANDLE);
    if (!(access & KEY_SET_VALUE)) return Status(ERROR_ACCESS_DENIED);
    std::string value_name = name ? name : "";
    return Modify(hive, [&](HiveData &hive_data, bool *changed) {
        Key *k = hive_data.Find(path);
        // The root never has a Key entry, so on a root handle the lookup fails as a missing value
        // rather than a deleted key.
        if (!k) return Status(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (EqualNoCase(it->name, value_name)) {
                k->values.erase(it);
                *changed = true;
                return Status(ERROR_SUCCESS);
            }
        }
        return Status(ERROR_FILE_NOT_FOUND);
    });
}

LSTATUS RegDeleteKey(HKEY key, const char *subkey) {
    Hive hive;
    std::string base;
    DWORD access;
    if (!Resolve(key, &hive, &base, &access)) return Status(ERROR_INVALID_HANDLE);
    std::vector<std::string> names;
    // A subkey is required, so a handle cannot delete its own key through an empty name.
    if (!subkey || !SplitKeyPath(subkey, &names) || names.empty()) return Status(ERROR_INVALID_PARAMETER);
    std::string path = JoinPath(base, names, names.size());
    return Modify(hive, [&](HiveData &data, bool *changed) {
        if (!data.Find(path)) return Status(ERROR_FILE_NOT_FOUND);
        // A key with subkeys is refused with ERROR_ACCESS_DENIED, so keys can only be deleted from
        // the leaves up.
        if (data.HasSubkeys(path)) return Status(ERROR_ACCESS_DENIED);
        // Removes the key together with its values; handles still naming it then see
        // ERROR_KEY_DELETED.
        std::erase_if(data.keys, [&](const Key &k) { return EqualNoCase(k.path, path); });
        *changed = true;
        return Status(ERROR_SUCCESS);
    });
}

}  // namespace plat
