// A fresh temporary folder removed when done, and environment variables put back
// when done: for tests, through the fixtures of testing/temp_folders.h, and for
// benchmark programs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace weq::test {

// A fresh folder under the temporary folder (TMPDIR when set), removed with all it
// holds when the object goes, read-only entries included. empty() when it could
// not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string &prefix = "kvr_test") {
        std::string templ = std::filesystem::temp_directory_path().string() + "/" + prefix + "_XXXXXX";
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempFolder() { Remove(); }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return path_; }
    bool empty() const { return path_.empty(); }
    std::string Path(const std::string &name) const { return path_ + "/" + name; }

    void Remove() {
        if (path_.empty()) return;
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

private:
    std::string path_;
};

// Environment variables set for a while: each is put back (or unset) when the
// object goes, in reverse order.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    // Sets the variable; a null value unsets it.
    void Set(const std::string &name, const char *value) {
        Save(name);
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    void Set(const std::string &name, const std::string &value) { Set(name, value.c_str()); }

private:
    void Save(const std::string &name) {
        const char *old = getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace weq::test
