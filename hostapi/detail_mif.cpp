// The route to one node as a MIF/MID pair (its detailed shape as one polyline,
// destination first, and the destination code as its row), and the route-name
// report exports.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/route_mif.h"
#include "hostapi/text_output.h"
#include "platform/ui_dialogs.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/paths.h"

namespace host = kvr::host;

namespace {

constexpr char kFileCaption[] = "Fatal File Error in KVR_DIS_GetCalcRouteDetailMIF";
constexpr char kMemoryCaption[] = "Fatal Memory Error in KVR_DIS_GetCalcRouteDetailMIF";
constexpr uint32_t kBoxStyle = plat::MB_TASKMODAL | plat::MB_ICONSTOP;

void Box(const char *format, const std::string &path, const char *caption) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    plat::MessageBox(nullptr, text, caption, kBoxStyle);
}

// Creates the file empty (emptied when it exists) and closes it.
bool CreateEmpty(const std::string &path) { return weq::File().Open(path, weq::File::kCreate); }

// Points of a detail page: far more than the longest link shape, so that most
// routes come in one page.
constexpr int32_t kPagePoints = 1 << 15;

int32_t DetailMif(int16_t pref, int32_t id, const char *mif_file) {
    if (mif_file == nullptr) {
        host::LogLine("KVR_DIS_GetCalcRouteDetailMIF: NULL argument");
        return 0;
    }
    const double code = host::PairToCode(pref, id);
    const std::string mif = std::string(mif_file).substr(0, 259);
    const std::string mid = host::MidPath(mif);
    if (!CreateEmpty(mif)) {
        Box("Can't open the output MIF file (%s)", mif, kFileCaption);
        return 0;
    }
    if (!CreateEmpty(mid)) {
        Box("Can't open the output MID file (%s)", mid, kFileCaption);
        return 0;
    }
    // The route's points straight from its pages: the pages themselves say where
    // the route ends, so the points need not be counted first.
    std::vector<double> xy;
    const host::DetailOutcome outcome = host::CollectDetailPoints(
        [code](int32_t *count, double *page, int32_t further) {
            return KVR_DDIJ_GetCalcRouteDetail(code, count, page, further);
        },
        kPagePoints, &xy);
    if (outcome == host::DetailOutcome::kNoMemory) {
        Box("Can't allocate the internal route buffer !", "", kMemoryCaption);
        return 0;
    }
    if (outcome != host::DetailOutcome::kRead) return 0;
    // A route without a link is no polyline: both files stay empty.
    if (xy.size() < 4) return 0;
    host::ThinPoints(&xy);

    char work_dir[260] = {};
    char inf[260] = {};
    KVR_ADMN_GetWorkDir(work_dir);
    weq::CombinePathFile(inf, work_dir, "shapedat.inf");
    std::string text = host::MifHeader(host::ReadMifHeaderLines(inf), {"  ToNodeCode Char(14)"});
    text += "Pline " + std::to_string(xy.size() / 2) + "\r\n";
    host::AppendPointsBackwards(xy, &text);
    text += "    Pen (1,2,16711680) \r\n";
    host::TextOutput out;
    bool written = out.Create(mif) && out.Write(text);
    if (!out.Close()) written = false;
    if (!written) {
        Box("Can't write the output MIF file (%s)", mif, kFileCaption);
        return 0;
    }

    host::TextOutput row;
    if (!row.Create(mid)) return 0;
    char line[64];
    const int len = std::snprintf(line, sizeof line, "\"%014.0lf\"\r\n", code);
    const bool row_written = row.Write(line, static_cast<size_t>(len)) && row.Close();
    if (!row_written) {
        Box("Can't write the output MID file (%s)", mid, kFileCaption);
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

int32_t KVR_DIS_GetCalcRouteDetailMIF(int16_t sPref, int32_t nId, const char *lpszMifFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return DetailMif(sPref, nId, lpszMifFile); });
}

int32_t KVR_DIS_OutputCalcRouteName(int16_t sPref, int32_t nId, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        uint32_t flags = (unFlags & ~0x300u) | 0x40u;
        if (host::bTrfNetwork != 0) flags |= 0x100u;
        if (host::bCalcByDistance != 0) flags |= 0x200u;
        return KVR_DDIJ_OutputCalcRouteName(host::PairToCode(sPref, nId), flags);
    });
}

int32_t KVR_DIS_SetRouteNameFileName(const char *lpszFileName) {
    return weq::Guarded(__func__, weq::kJoinInvalid, [&]() -> int32_t {
        return KVR_DDIJ_SetRouteNameFileName(lpszFileName);
    });
}

int32_t KVR_DIS_GetRouteNameFileName(char *lpszFileName) {
    return weq::Guarded(__func__, weq::kJoinInvalid, [&]() -> int32_t {
        if (lpszFileName == nullptr) {
            host::LogLine("KVR_DIS_GetRouteNameFileName: NULL argument");
            return weq::kJoinInvalid;
        }
        return KVR_DDIJ_GetRouteNameFileName(lpszFileName);
    });
}

}  // extern "C"
