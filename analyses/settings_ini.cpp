/*
 * Reads INI values on demand through the platform profile functions, passing the stored path on
 * every call. Text sizes a buffer, reads into it and trims at the first NUL, and Field copies that
 * text into a caller's fixed field.
 */
#include "analyses/settings_ini.h"

#include "analyses/boxes.h"
#include "analyses/matrix_points.h"
#include "platform/ini.h"
#include "utility/file_io.h"

namespace kvr::analyses {

int32_t SettingsIni::Number(const char *section, const char *key, int32_t def) const {
    return static_cast<int32_t>(plat::GetPrivateProfileInt(section, key, def, path_.c_str()));
}

void SettingsIni::Numbers(const char *section, std::initializer_list<NumberKey> keys) const {
    for (const NumberKey &k : keys) *k.value = Number(section, k.key);
}

std::string SettingsIni::Text(const char *section, const char *key, const char *def, size_t room) const {
    std::string value(room, '\0');
    plat::GetPrivateProfileString(section, key, def, value.data(), static_cast<DWORD>(room), path_.c_str());
    // The buffer starts as all NULs, so this trims at the end of what was read.
    value.resize(value.find('\0'));
    return value;
}

void SettingsIni::Field(const char *section, const char *key, const char *def, char *field, size_t max) const {
    CopyCut(field, Text(section, key, def, 1024).c_str(), max);
}

bool ParamFileOpens(HWND owner, const char *ini, const char *caption) {
    // A null path skips the file check and gets the box with an empty name.
    if (ini != nullptr && weq::File(ini, weq::File::kRead).IsOpen()) return true;
    ErrorBox(owner, FormatText(512, "Not exist file(%s)!", ini != nullptr ? ini : ""), caption);
    return false;
}

}  // namespace kvr::analyses
