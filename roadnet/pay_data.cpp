#include "roadnet/pay_data.h"

#include <cstring>
#include <string>

#include "formats/fare_files.h"
#include "platform/ini.h"
#include "utility/files.h"
#include "utility/paths.h"

namespace kvr {

int32_t TOLL_IsPayDataExist(const char *folder) {
    if (folder == nullptr || folder[0] == '\0') return 0;
    const std::string dir(folder);
    for (const char *name : {kFareTwoFile, kFareTwoIndexFile, kFareThreeFile, kFareLinkFile, kFareNameFile,
                             kPayDataInfFile})
        if (!weq::IsFileExist(weq::JoinPath(dir, name).c_str())) return 0;
    char result[16] = {};
    plat::GetPrivateProfileString("SYSTEM", "Result", "", result, sizeof result,
                                  weq::JoinPath(dir, kPayDataInfFile).c_str());
    return std::strcmp(result, "OK") == 0 ? 1 : 0;
}

}  // namespace kvr
