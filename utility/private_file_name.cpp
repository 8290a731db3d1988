// A file path made of a folder and a file name read from two INI keys.
#include <cstring>

#include "WEQ40.h"
#include "platform/ini.h"
#include "utility/export_guard.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

extern "C" {

// The joined path is built in a path buffer of its own and handed over cut to
// the caller's size, so an output smaller than a path buffer is never overrun.
int32_t WEQ_GetPrivateFileName(char *out, int32_t size, const char *ini, const char *section1, const char *key1,
                               const char *section2, const char *key2) {
    return weq::Guarded(__func__, weq::kJoinInvalid, [&]() -> int32_t {
        if (out == nullptr || size <= 0) return weq::kJoinInvalid;
        std::memset(out, 0, static_cast<size_t>(size));
        char folder[weq::kPathSize] = {}, name[weq::kPathSize] = {}, joined[weq::kPathSize] = {};
        if (ini != nullptr && section1 != nullptr && key1 != nullptr)
            plat::GetPrivateProfileString(section1, key1, "", folder, sizeof folder, ini);
        if (ini != nullptr && section2 != nullptr && key2 != nullptr)
            plat::GetPrivateProfileString(section2, key2, "", name, sizeof name, ini);
        const int32_t status = weq::CombinePathFile(joined, folder, name);
        if (!weq::CopyCut(out, static_cast<size_t>(size), joined)) return weq::kJoinCut;
        return status;
    });
}

}  // extern "C"
