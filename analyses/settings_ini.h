// Settings files (INI) as the analyses read them: the parameter file of a matrix
// step and the host's settings file. Each value is read from the file when asked
// (nothing is cached), under the profile rules of platform/ini.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/win_types.h"

namespace kvr::analyses {

class SettingsIni {
public:
    explicit SettingsIni(std::string path) : path_(std::move(path)) {}

    // The value's leading decimal integer; def when the key is absent.
    int32_t Number(const char *section, const char *key, int32_t def = 0) const;
    // Integer keys of one section into their fields, each 0 when absent.
    struct NumberKey {
        const char *key;
        int32_t *value;
    };
    void Numbers(const char *section, std::initializer_list<NumberKey> keys) const;
    // The value (def when the key is absent) read into `room` bytes: at most
    // room - 1 of them, cut without splitting a double-byte character.
    std::string Text(const char *section, const char *key, const char *def, size_t room) const;
    // The value read as Text into 1024 bytes, then copied into a field of `max`
    // bytes and its NUL (cut as CopyCut cuts).
    void Field(const char *section, const char *key, const char *def, char *field, size_t max) const;

private:
    std::string path_;
};

// Whether a matrix step's parameter file can be opened; false after the
// "Not exist file(%s)!" box captioned `caption`.
bool ParamFileOpens(HWND owner, const char *ini, const char *caption);

}  // namespace kvr::analyses
