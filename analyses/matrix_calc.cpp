// The distance matrix run: the parameter INI, the point files, one search per
// from point on the default object, the cells of every to point read from that
// search, fares by the toll walk, route objects, the core files and RESULT.INF.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "analyses/boxes.h"
#include "analyses/matrix.h"
#include "analyses/matrix_files.h"
#include "analyses/matrix_points.h"
#include "analyses/settings_ini.h"
#include "hostapi/host_state.h"
#include "hostapi/route_mif.h"
#include "hostapi/text_output.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/asc_records.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr::analyses {

namespace {

constexpr int32_t kUnreached = 0x40000000;
constexpr char kExecCaption[] = "Fatal File Error in KVR_DIS_MTRX_ExecuteCalc";

// A core file's path in the folder; empty when the folder is empty (never a file
// of the current folder).
std::string CorePath(const char *folder, const char *name) {
    if (folder == nullptr || folder[0] == '\0') return {};
    char path[260] = {};
    weq::CombinePathFile(path, folder, name);
    return path;
}

// Reads the parameter INI into the block; 0 after its box.
int32_t GetCalcParam(HWND owner, const char *ini, MtrxCalcParam *param) {
    if (!ParamFileOpens(owner, ini, "File Error in MTRX_GetCalcParam")) return 0;
    const SettingsIni settings(ini);
    settings.Numbers("CALCOPTION", {{"CALCID", &param->CALCID}, {"TRF", &param->TRF}, {"CALCTOLL", &param->CALCTOLL},
                                    {"NOHIGHTWAY", &param->NOHIGHTWAY}, {"THRESHOLD", &param->THRESHOLD}});
    settings.Numbers("OUTPUT", {{"TIME", &param->TIME}, {"DIST", &param->DIST}, {"FARE", &param->FARE},
                                {"ROUTE", &param->ROUTE}, {"OBJTYPE", &param->OBJTYPE}});
    settings.Field("OUTPUT", "OBJPEN", "Pen(0,0,0)", param->OBJPEN, kPenTextMax);
    settings.Field("OUTPUT", "FOLDER", "", param->FOLDER, kPathTextMax);
    settings.Numbers("POINTINFO", {{"NUMFROMPOINT", &param->NUMFROMPOINT}, {"NUMTOPOINT", &param->NUMTOPOINT}});
    settings.Field("POINTINFO", "FROMFILE", "", param->FROMFILE, kPathTextMax);
    settings.Field("POINTINFO", "TOFILE", "", param->TOFILE, kPathTextMax);
    if (param->FARE == 1 && param->CALCTOLL == 0) {
        ErrorBox(owner,
                 FormatText(512, "Calculation option of a toll road is wrong!\n (CalcFare:%d Making Fare table:%d", 0,
                            1),
                 "Option Error in MTRX_GetCalcParam");
        return 0;
    }
    return 1;
}

// Fills `count` internal node numbers from a point file; 0 after its box.
int32_t ReadNodeInfo(HWND owner, int32_t count, int32_t *nodes, const char *point_file) {
    constexpr char kCaption[] = "Parameter Error in MTRX_ReadNodeInfo";
    weq::File file;
    if (!file.Open(point_file, weq::File::kRead)) {
        ErrorBox(owner, FormatText(256, "Can't open the point information file(%s)", point_file),
                 "File Error in MTRX_ReadNodeInfo");
        return 0;
    }
    std::vector<char> line(kPointLineRoom);
    int32_t stored = 0;
    for (;;) {
        const weq::RecordRead read = weq::ReadAscRecord(file.Handle(), line.data(), kPointLineRoom);
        if (read == weq::RecordRead::EndOfFile) break;
        // A line too long for the reader is one that cannot be stored.
        if (stored >= count || read != weq::RecordRead::Record) {
            if (stored >= count) {
                ErrorBox(owner, FormatText(512, "File records is unmatch with records paramater(%ld)", long{count}),
                         kCaption);
            } else {
                ErrorBox(owner,
                         FormatText(512, "File records(%ld) is unmatch with records paramater(%ld)", long{stored},
                                    long{count}),
                         kCaption);
            }
            return 0;
        }
        const MtrxPoint point = ParsePointLine(line.data());
        nodes[stored++] = KVR_DDIJ_GetInternalNodeCode(host::PairToCode(point.pref, point.id));
    }
    if (stored < count) {
        ErrorBox(owner,
                 FormatText(512, "File records(%ld) is unmatch with records paramater(%ld)", long{stored}, long{count}),
                 kCaption);
        return 0;
    }
    return 1;
}

// The route of the last search to `to_code` as one MIF object; false when the
// object could not be made or written (after its box where there is one). The
// points are read in pages, most routes in the first, with the same points as
// one call of the route's length would give, so the route is traced once
// instead of being counted first.
bool OutputRouteInfo(host::TextOutput &out, double to_code, int32_t trf, const char *pen, int32_t obj_type) {
    if (to_code < 0.0) return out.Write("none\r\n");
    constexpr int32_t kPagePoints = 8192;  // more than a link shape holds
    const host::DetailPageFetch fetch = [&](int32_t *count, double *page, int32_t further) {
        if (obj_type == 2) return KVR_DDIJ_GetCalcRouteDetail(to_code, count, page, further);
        if (trf != 0) return KVR_DDIJ_GetCalcRouteXYTrf(to_code, count, page, further);
        return KVR_DDIJ_GetCalcRouteXY(to_code, count, page, further);
    };
    std::vector<double> xy;
    const host::DetailOutcome outcome = host::CollectDetailPoints(fetch, kPagePoints, &xy);
    if (outcome == host::DetailOutcome::kNoMemory) {
        ShowBox(nullptr, "Can't allocate the internal route buffer !", "Fatal Memory Error in MTRX_OutputRouteInfo",
                {plat::MB_ICONHAND, false, true, true});
        return false;
    }
    if (outcome == host::DetailOutcome::kNoRoute) {
        if (xy.empty()) out.Write("none\r\n");
        return false;
    }
    // A line of one point (the to point alone, or from = to) is no line a reader
    // takes: such a route is "none".
    if (xy.size() < 4) return out.Write("none\r\n");
    const auto delivered = static_cast<int32_t>(xy.size() / 2);
    while (static_cast<int32_t>(xy.size() / 2) > kMaxObjectPoints) {
        const size_t n = xy.size() / 2;
        std::vector<double> thin;
        thin.reserve(n + 2);
        for (size_t k = 0; k + 1 < n; k += 2) {
            thin.push_back(xy[2 * k]);
            thin.push_back(xy[2 * k + 1]);
        }
        thin.push_back(xy[2 * (n - 1)]);
        thin.push_back(xy[2 * (n - 1) + 1]);
        xy.swap(thin);
    }
    const auto points = static_cast<int32_t>(xy.size() / 2);
    std::string text = "Pline " + std::to_string(points) + "\r\n";
    host::AppendPointsBackwards(xy, &text);
    // The buffered output tells only that the object failed, not after which line.
    if (!out.Write(text)) {
        ShowBox(nullptr, FormatText(512, "nCheck:%d  nNumPline:%d Total:%ld", 0, points, long{delivered}),
                "Logical Error in MTRX_OutputRouteInfo", {plat::MB_ICONHAND, true, true, true});
        return false;
    }
    return out.Write(std::string("    ") + pen + " \r\n");
}

// THRESHOLD minutes in tenths of a second, held at what the limit can say.
uint32_t TimeLimit(int32_t minutes) {
    const int64_t limit = int64_t{minutes} * 600;
    return limit > INT32_MAX ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(limit);
}

// The search of one from point, as the table of the run's options gives it.
int32_t Search(const MtrxCalcParam &p, double code) {
    const auto flags = static_cast<uint32_t>(p.NOHIGHTWAY);
    if (p.CALCID == 1) {
        if (p.TRF != 0) return KVR_DDIJ_CalcRouteTrf(code, -1.0, flags);
        if (p.THRESHOLD > 0) return KVR_DDIJ_CalcFullRouteExDSec(code, TimeLimit(p.THRESHOLD), flags);
        return KVR_DDIJ_CalcFullRoute(code, flags);
    }
    if (p.TRF != 0) return KVR_DDIJ_CalcRouteDistTrf(code, -1.0, flags);
    if (p.THRESHOLD > 0) return KVR_DDIJ_CalcFullRouteDistEx(code, static_cast<uint32_t>(p.THRESHOLD), flags);
    return KVR_DDIJ_CalcFullRouteDist(code, flags);
}

using IntGetter = int32_t (*)(int32_t);

// Everything a run holds, released when it goes.
struct Run {
    MtrxCalcParam param{};
    HWND owner = nullptr;
    FareState *fare = nullptr;
    bool fares = false;
    std::vector<int32_t> from, to;
    std::vector<double> to_codes;
    std::vector<int32_t> time, dist;
    std::vector<MtrxFareCell> fare_cells;
    weq::File from_file, to_file, time_file, dist_file, fare_file;
    host::TextOutput route_file;
    bool failed = false;
    bool cancelled = false;
    ~Run() {
        if (fare != nullptr) KVR_TOLL_FareClose(fare);
    }
};

// Allocates the lists and matrices; false after the memory box. Counts that do
// not fit (negative, no to points, a matrix beyond one write) are refused the
// same way.
bool Allocate(Run &run) {
    const int64_t n_from = run.param.NUMFROMPOINT, n_to = run.param.NUMTOPOINT;
    const int64_t cell_bytes = run.fares ? static_cast<int64_t>(sizeof(MtrxFareCell)) : 4;
    // Both counts fit 31 bits, so their product fits 64; the bytes are compared by division.
    bool ok = n_from >= 0 && n_to >= 1 && (n_from + 2) * n_to <= INT32_MAX / cell_bytes;
    if (ok) {
        try {
            const auto cells = static_cast<size_t>((n_from + 2) * n_to);
            run.from.assign(static_cast<size_t>(n_from + 2), 0);
            run.to.assign(static_cast<size_t>(n_to + 2), 0);
            run.to_codes.assign(static_cast<size_t>(n_to), -1.0);
            run.time.assign(cells, 0);
            run.dist.assign(cells, 0);
            if (run.fares) run.fare_cells.assign(cells, MtrxFareCell{});
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    if (!ok) ErrorBox(run.owner, "Can't allocate memory in KVR_DIS_MTRX_ExecuteCalc!", "Fatal Memory Error");
    return ok;
}

bool CreateOutputs(Run &run) {
    struct Out {
        const char *name;
        weq::File *file;
        const char *message;
    };
    const Out outs[] = {
        {kFromFile, &run.from_file, "Can't open matrix from point output file(%s) !"},
        {kToFile, &run.to_file, "Can't open matrix to point output file(%s) !"},
        {kTimeFile, &run.time_file, "Can't open matrix result file(%s) !"},
        {kDistFile, &run.dist_file, "Can't open matrix result file(%s) !"},
    };
    for (const Out &o : outs) {
        const std::string path = CorePath(run.param.FOLDER, o.name);
        if (!o.file->Open(path, weq::File::kCreate)) {
            ErrorBox(run.owner, FormatText(512, o.message, path.c_str()), "File Error");
            return false;
        }
    }
    if (run.fares) {
        const std::string path = CorePath(run.param.FOLDER, kFareFile);
        if (!run.fare_file.Open(path, weq::File::kCreate)) {
            ErrorBox(run.owner, FormatText(512, "Can't open matrix result file(%s) !", path.c_str()), "File Error");
            return false;
        }
    }
    if (run.param.ROUTE != 0) {
        const std::string path = CorePath(run.param.FOLDER, kRouteFile);
        if (!run.route_file.Create(path)) {
            ErrorBox(run.owner, FormatText(512, "Can't open matrix result file(%s) !", path.c_str()), "File Error");
            return false;
        }
    }
    return true;
}

bool ReadPoints(Run &run) {
    const int32_t n_from = run.param.NUMFROMPOINT, n_to = run.param.NUMTOPOINT;
    bool ok = ReadNodeInfo(run.owner, n_from, run.from.data(), run.param.FROMFILE) != 0 &&
              ReadNodeInfo(run.owner, n_to, run.to.data(), run.param.TOFILE) != 0;
    if (ok) {
        if (!run.from_file.Write(run.from.data(), static_cast<size_t>(n_from) * 4)) {
            ErrorBox(run.owner, "Can't write from point !", kExecCaption);
            ok = false;
        } else if (!run.to_file.Write(run.to.data(), static_cast<size_t>(n_to) * 4)) {
            ErrorBox(run.owner, "Can't write to point !", kExecCaption);
            ok = false;
        }
    }
    run.from_file.Close();
    run.to_file.Close();
    if (ok)
        for (int32_t j = 0; j < n_to; ++j)
            run.to_codes[static_cast<size_t>(j)] = run.to[static_cast<size_t>(j)] < 0 ? -1.0 : KVR_DDIJ_GetRealNodeCode(run.to[static_cast<size_t>(j)]);
    return ok;
}

void SetFares(MtrxFareCell &cell, int32_t value) {
    for (int32_t &f : cell.fare) f = value;
}

// The fares of the last search's route to the to point.
void FareOfPair(Run &run, double to_code, MtrxFareCell &cell) {
    int32_t flags = run.param.TRF != 0 ? 0x100 : 0;
    if (run.param.CALCID == 2) flags |= 0x200;
    // The whole walk (first step, next steps, totals) in one call, which steps on
    // from the part of the route that earlier pairs of the row walked already.
    FareRecord record;
    std::memset(&record, 0, sizeof record);
    if (KVR_TOLL_GetFareAtOnce(run.fare, to_code, flags, &record) == 0) {
        SetFares(cell, kCellNoFare);
        return;
    }
    const int32_t fares[5] = {record.FareSS, record.FareS, record.FareM, record.FareL, record.FareLL};
    std::memcpy(cell.fare, fares, sizeof fares);
}

// One row: false when a route object failed (the run ends as failed).
bool Row(Run &run, int32_t i) {
    const MtrxCalcParam &p = run.param;
    const int32_t n_to = p.NUMTOPOINT;
    const size_t base = static_cast<size_t>(i) * static_cast<size_t>(n_to);
    const int32_t origin = run.from[static_cast<size_t>(i)];
    auto none_row = [&]() {
        if (p.ROUTE == 0) return true;
        for (int32_t j = 0; j < n_to; ++j)
            if (!run.route_file.Write("none\r\n")) return false;
        return true;
    };
    if (origin < 0) {
        for (int32_t j = 0; j < n_to; ++j) {
            run.time[base + j] = kCellNoPoint;
            run.dist[base + j] = kCellNoPoint;
            if (run.fares) SetFares(run.fare_cells[base + j], kCellNoPoint);
        }
        return none_row();
    }
    const double code = KVR_DDIJ_GetRealNodeCode(origin);
    if (code <= -1.0 || Search(p, code) == 0) return none_row();

    IntGetter time_of = KVR_DDIJ_GetCalcDSecTimeInt, dist_of = KVR_DDIJ_GetCalcDistanceInt;
    if (p.TRF != 0 && p.CALCID == 1) {
        time_of = KVR_DDIJ_GetCalcDSecTimeIntTrf;
        dist_of = KVR_DDIJ_GetCalcDistanceIntTrf;
    } else if (p.TRF != 0) {
        time_of = KVR_DDIJ_GetCalcDSecTimeIntDistTrf;
        dist_of = KVR_DDIJ_GetCalcDistanceIntDistTrf;
    }
    // A limited search leaves costs above its limit in nodes it touched but did
    // not settle: those pairs lie beyond the limit.
    int64_t limit = INT64_MAX;
    if (p.TRF == 0 && p.THRESHOLD > 0) limit = p.CALCID == 1 ? int64_t{p.THRESHOLD} * 600 : int64_t{p.THRESHOLD};
    for (int32_t j = 0; j < n_to; ++j) {
        const int32_t node = run.to[static_cast<size_t>(j)];
        const double to_code = run.to_codes[static_cast<size_t>(j)];
        if (node < 0) {
            run.time[base + j] = kCellNoPoint;
            run.dist[base + j] = kCellNoPoint;
            if (run.fares) SetFares(run.fare_cells[base + j], kCellNoPoint);
            if (p.ROUTE != 0 && !OutputRouteInfo(run.route_file, -1.0, p.TRF, p.OBJPEN, p.OBJTYPE)) return false;
            continue;
        }
        const int32_t t = time_of(node), d = dist_of(node);
        const int32_t key = p.CALCID == 1 ? t : d;
        const bool beyond = static_cast<uint32_t>(key) >= kUnreached || key > limit;
        run.time[base + j] = beyond || static_cast<uint32_t>(t) >= kUnreached ? kCellBeyond : t;
        run.dist[base + j] = beyond || static_cast<uint32_t>(d) >= kUnreached ? kCellBeyond : d;
        if (run.fares) {
            MtrxFareCell &cell = run.fare_cells[base + j];
            if (beyond || static_cast<uint32_t>(d) >= kUnreached) {
                SetFares(cell, kCellBeyond);
            } else {
                FareOfPair(run, to_code, cell);
            }
        }
        if (p.ROUTE != 0) {
            const bool ok = beyond ? run.route_file.Write("none\r\n")
                                   : OutputRouteInfo(run.route_file, to_code, p.TRF, p.OBJPEN, p.OBJTYPE);
            if (!ok) return false;
        }
    }
    return true;
}

bool WriteMatrices(Run &run) {
    const size_t cells = static_cast<size_t>(run.param.NUMFROMPOINT) * static_cast<size_t>(run.param.NUMTOPOINT);
    if (!run.time_file.Write(run.time.data(), cells * 4)) {
        ErrorBox(run.owner, "Can't write time result !", kExecCaption);
        return false;
    }
    if (!run.dist_file.Write(run.dist.data(), cells * 4)) {
        ErrorBox(run.owner, "Can't write Dist result !", kExecCaption);
        return false;
    }
    if (run.fares && !run.fare_file.Write(run.fare_cells.data(), cells * sizeof(MtrxFareCell))) {
        ErrorBox(run.owner, "Can't write toll road fare result !", kExecCaption);
        return false;
    }
    return true;
}

bool WriteResultInf(Run &run, int32_t obj_type) {
    MtrxCalcParam block = run.param;
    block.CALCTOLL = run.fares ? 1 : 0;
    block.OBJTYPE = obj_type;
    if (run.failed || run.cancelled) block.TIME = block.DIST = block.FARE = block.ROUTE = 0;
    const std::string path = CorePath(run.param.FOLDER, kResultInf);
    weq::File file;
    if (!file.Open(path, weq::File::kCreate)) {
        ErrorBox(run.owner, FormatText(512, "Can't open matrix result information file(%s) !", path.c_str()),
                 "File Error");
        return false;
    }
    if (!file.Write(&block, sizeof block)) {
        ShowBox(run.owner, "Can't write matrix result information file !", kExecCaption,
                {plat::MB_ICONHAND, true, true, false});
        return false;
    }
    return true;
}

}  // namespace

int32_t MtrxExecuteCalc(HWND hwnd, const char *ini_file) {
    Run run;
    run.owner = OwnerOrForeground(hwnd);
    if (KVR_DDIJ_IsRoadNetworksLoaded() == 0) {
        ErrorBox(run.owner, "Not Exist Roadnetwork on memory ! Please load roadnetwork",
                 "Fatal Error in KVR_DIS_MTRX_ExecuteCalc");
        return 0;
    }
    if (GetCalcParam(run.owner, ini_file, &run.param) == 0) return 0;
    MtrxCalcParam &p = run.param;
    if (p.CALCTOLL != 0 || p.FARE != 0) {
        if (KVR_TOLL_IsFareExist() != 0) run.fare = KVR_TOLL_FareOpen();
        run.fares = run.fare != nullptr;
    }
    int32_t obj_type = p.OBJTYPE;
    if (obj_type == 2 && KVR_ADMN_IsShapeFilesExist() == 0) obj_type = 1;
    p.OBJTYPE = obj_type;

    bool ok = Allocate(run) && CreateOutputs(run) && ReadPoints(run);
    if (ok) {
        for (int32_t &c : run.time) c = kCellBeyond;
        for (int32_t &c : run.dist) c = kCellBeyond;
        for (MtrxFareCell &c : run.fare_cells) SetFares(c, kCellBeyond);
        for (int32_t i = 0; i < p.NUMFROMPOINT; ++i) {
            if (weq::IsProgressOpen() == 0) weq::OpenProgress(run.owner, "区間距離計算中", 1);
            weq::ProgressMessage("区間距離計算中...");
            if (weq::ProcessBar(static_cast<float>(i) / static_cast<float>(p.NUMFROMPOINT)) == 0) {
                run.cancelled = true;
                break;
            }
            if (!Row(run, i)) {
                ok = false;
                break;
            }
        }
        // The objects written so far must reach the file before the tables.
        if (ok && p.ROUTE != 0 && !run.route_file.Close()) ok = false;
        if (ok) ok = WriteMatrices(run);
    }
    run.failed = !ok;
    if (run.fare != nullptr) {
        KVR_TOLL_FareClose(run.fare);
        run.fare = nullptr;
    }
    const bool inf = WriteResultInf(run, obj_type);
    run.route_file.Close();
    if (weq::IsProgressOpen() != 0) {
        weq::ProcessBar(1.0f);
        weq::CloseProgress();
    }
    if (run.cancelled) {
        ShowBox(run.owner, "処理を中断しました!", "区間距離表", {plat::MB_ICONINFORMATION});
        return 0;
    }
    return ok && inf ? 1 : 0;
}

int32_t MtrxDeleteCoreResult(const char *folder) {
    int32_t result = 1;
    for (const char *name : {kFromFile, kToFile, kTimeFile, kDistFile, kFareFile, kRouteFile, kResultInf}) {
        const std::string path = CorePath(folder, name);
        if (path.empty() || !weq::File(path, weq::File::kRead).IsOpen()) continue;
        if (!plat::DeleteFile(path.c_str())) result = 0;
    }
    return result;
}

}  // namespace kvr::analyses
