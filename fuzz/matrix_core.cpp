// Fuzz target: a distance matrix's core folder (RESULT.INF, the time, distance
// and fare cells) with its two point files, exported to every table kind. The
// point files given are always the ones RESULT.INF names, whatever it held; the
// export answers 0 or 1, never reads past a file, and each point line parses
// into a name of at most 30 bytes that splits no double-byte character.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/matrix.h"
#include "analyses/matrix_files.h"
#include "analyses/matrix_points.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    using namespace kvr::analyses;
    // RESULT.INF, MTRXTIME.DAT, MTRXDIST.DAT, MTRXFARE.DAT, the from points, the to points.
    std::vector<std::string> parts = SplitInput(data, size, 6);
    const std::string folder = FreshFolder();
    const std::string from = folder + "/from.txt", to = folder + "/to.txt";
    if (parts[0].size() >= sizeof(MtrxCalcParam)) {
        std::memset(&parts[0][offsetof(MtrxCalcParam, FROMFILE)], 0, 260);
        std::memcpy(&parts[0][offsetof(MtrxCalcParam, FROMFILE)], from.c_str(), from.size());
        std::memset(&parts[0][offsetof(MtrxCalcParam, TOFILE)], 0, 260);
        std::memcpy(&parts[0][offsetof(MtrxCalcParam, TOFILE)], to.c_str(), to.size());
    }
    const char *names[] = {kResultInf, kTimeFile, kDistFile, kFareFile};
    for (int k = 0; k < 4; ++k) WriteFile(folder + "/" + names[k], parts[static_cast<size_t>(k)]);
    WriteFile(from, parts[4]);
    WriteFile(to, parts[5]);
    WriteFile(folder + "/export.ini",
              "[FOLDER]\r\nCOREDATA=" + folder + "\r\nEXPORT=" + folder +
                  "\r\n[OPTION]\r\nNUMCOLUMN=3\r\n[OUTPUT]\r\nTIME=1\r\nDIST=1\r\nFARE=1\r\nFARECARTYPE=2\r\n"
                  "TWOPOINT=7\r\nTIMEUNIT=1\r\nDISTUNIT=1\r\n[FILENAME]\r\nNUMFILE=2\r\nTIME0001=t1\r\nTIME0002=t2\r\n"
                  "DIST0001=d1\r\nDIST0002=d2\r\nFARE0001=f1\r\nFARE0002=f2\r\nTWOPOIMT=pairs\r\n");
    const int32_t result = MtrxExportCoreToMif(nullptr, (folder + "/export.ini").c_str());
    FUZZ_CHECK(result == 0 || result == 1);

    for (const std::string *text : {&parts[4], &parts[5]}) {
        std::string line = text->substr(0, std::min<size_t>(text->size(), 4096));
        line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
        ParsePointLine(line.c_str());
        const std::string name = PointName(line.c_str());
        FUZZ_CHECK(name.size() <= 30);
        size_t k = 0;
        while (k < name.size()) k += plat::IsDBCSLeadByte(static_cast<unsigned char>(name[k])) ? 2 : 1;
        FUZZ_CHECK(k == name.size());
    }
    return 0;
}
