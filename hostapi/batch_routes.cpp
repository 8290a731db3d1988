#include "hostapi/batch_routes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/fare_walks.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/asc_records.h"
#include "utility/fields.h"
#include "utility/file_io.h"
#include "utility/logs.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/text_walk.h"

namespace kvr::host {

namespace {

constexpr char kCaption[] = "２点間距離計算";
constexpr char kErrorCaption[] = "２点間距離計算エラー";
constexpr char kNoTollColumn[] = "[なし]";
constexpr int32_t kRoom = 32763;               // points a route call may give
constexpr size_t kRouteBufferPoints = 32765;   // points the route buffer holds
constexpr int32_t kRowBytes = 4096;            // a control row, its NUL included

struct Settings {
    uint32_t routeFlags = 0;  // 1 keeps highway links out of the search
    bool byTime = true;
    bool routeObject = false;
    bool detailShape = false;
    int32_t penWidth = 1, penPattern = 2, penColour = 0;
    int32_t carClass = 0;  // 1 ... 5 with the toll column, else 0
    std::string controlMif;  // read
    std::string resultMif;   // written
};

// One control row.
struct Row {
    char fromName[16];
    int16_t fromPref;
    int32_t fromId;
    char toName[16];
    int16_t toPref;
    int32_t toId;
};

// What the job owns for one call; the export lends it to the worker.
struct Job {
    Settings settings;
    BatchMethod method = BatchMethod::kFast;
    weq::File controlMif, controlMid, resultMif, resultMid;
    int64_t mifBytes = 0, midBytes = 0;  // written to the result files
    bool showMessage = true;
    std::string message;
};

int32_t Int(const char *section, const char *key, int32_t def, const std::string &ini) {
    return static_cast<int32_t>(plat::GetPrivateProfileInt(section, key, def, ini.c_str()));
}

std::string Text(const char *section, const char *key, const char *def, const std::string &ini) {
    char value[weq::kPathSize] = {};
    plat::GetPrivateProfileString(section, key, def, value, sizeof value, ini.c_str());
    return value;
}

// Reads the settings; sets the network folder as read, also when empty.
Settings ReadSettings() {
    const std::string ini = VelmoranIni();
    KVR_ADMN_SetWorkDir(Text("SYSTEM", "ROADNETWORK", "", ini).c_str());
    Settings s;
    s.routeFlags = Int("OPERATION", "NOTCALCHIGHWAY", 0, ini) == 1 ? 1u : 0u;
    s.byTime = Int("OPERATION", "CALCID", 1, ini) == 1;
    s.routeObject = Int("FROMTO_SYSTEM", "MAKEROUTEOBJECT", 0, ini) == 1;
    s.detailShape = Int("OPERATION", "ROUTEOBJTYPE", 1, ini) == 2;
    s.penWidth = Int("OPERATION", "DISPROUTEWIDTH", 1, ini);
    s.penPattern = Int("OPERATION", "DISPROUTEPATTERN", 2, ini);
    s.penColour = (Int("OPERATION", "DISPROUTE_R", 0, ini) & 255) * 65536 +
                  (Int("OPERATION", "DISPROUTE_G", 0, ini) & 255) * 256 + (Int("OPERATION", "DISPROUTE_B", 0, ini) & 255);
    const bool toll = Int("OPERATION", "CALCTOLL", 1, ini) == 1;
    const int32_t car_class = Int("OPERATION", "TOLLCARTYPE", 0, ini);
    const bool column = Text("FROMTO_SYSTEM", "CONTROLTOLL_COL", kNoTollColumn, ini) != kNoTollColumn;
    s.carClass = toll && column && car_class >= 1 && car_class <= 5 ? car_class : 0;
    s.controlMif = Text("FROMTO_SYSTEM", "EXPORTMIF", "", ini);
    s.resultMif = Text("FROMTO_SYSTEM", "IMPORTMIF", "", ini);
    return s;
}

std::string MidOf(const std::string &mif) {
    char mid[weq::kPathSize] = {};
    weq::MifToMid(mif.c_str(), mid);
    return mid;
}

std::string Formatted(const char *format, const std::string &path) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    return text;
}

bool Fail(Job &job, const std::string &message) {
    job.message = message;
    return false;
}

void CloseAll(Job &job) {
    job.controlMif.Close();
    job.controlMid.Close();
    job.resultMif.Flush();
    job.resultMif.Close();
    job.resultMid.Flush();
    job.resultMid.Close();
}

bool Write(weq::File &file, const std::string &text, int64_t *bytes) {
    if (!file.Write(text.data(), text.size())) return false;
    *bytes += static_cast<int64_t>(text.size());
    return true;
}

bool IsDataLine(const char *line) {
    return std::strncmp(line, "Data", 4) == 0 || std::strncmp(line, "DATA", 4) == 0 ||
           std::strncmp(line, "data", 4) == 0;
}

// The control MIF's lines up to and including its first Data line (its first four
// characters "Data", "DATA" or "data"), each ended by CR LF, in one write.
bool CopyHeader(Job &job) {
    std::string header, line;
    for (;;) {
        if (!ReadWholeRecord(job.controlMif.Handle(), &line)) return false;
        header += line;
        header += "\r\n";
        if (IsDataLine(line.c_str())) break;
    }
    return Write(job.resultMif, header, &job.mifBytes);
}

// Opens the four files and copies the header; the message of the first failure.
bool Prepare(Job &job) {
    const std::string &control = job.settings.controlMif, &result = job.settings.resultMif;
    const std::string control_mid = MidOf(control), result_mid = MidOf(result);
    job.mifBytes = job.midBytes = 0;
    if (!job.controlMif.Open(control, weq::File::kRead))
        return Fail(job, Formatted("Can't open the input MIF : %s", control));
    if (!job.controlMid.Open(control_mid, weq::File::kRead))
        return Fail(job, Formatted("Can't open the input MID : %s", control_mid));
    if (!job.resultMif.Open(result, weq::File::kCreate))
        return Fail(job, Formatted("Can't open the Output MIF : %s", result));
    if (!job.resultMid.Open(result_mid, weq::File::kCreate))
        return Fail(job, Formatted("Can't open the Output MID : %s", result_mid));
    if (!CopyHeader(job)) {
        CloseAll(job);
        return Fail(job, "Can't create the MIF header");
    }
    return true;
}

// Drops the double quotes a name kept (the reader takes off only the outer pair).
// The result rows write names bare, and a quote there would join the row with the
// next for every reader. 0x22 is never the second byte of a double-byte character.
void DropQuotes(char *name) {
    char *kept = name;
    for (const char *c = name; *c != '\0'; ++c)
        if (*c != '"') *kept++ = *c;
    *kept = '\0';
}

// The next control row: six fields, at most kRowBytes - 1 bytes; names cut to 15
// bytes without splitting a character, without double quotes.
bool ReadRow(Job &job, Row *row) {
    *row = {};
    std::string record;
    if (!ReadWholeRecord(job.controlMid.Handle(), &record)) return false;
    if (record.empty() || record.size() >= static_cast<size_t>(kRowBytes)) return false;
    const auto length = static_cast<int32_t>(record.size());
    char field[weq::kBuilderFieldOutputSize];
    auto take = [&](int32_t item) {
        weq::GetSeparateData(item, length, record.c_str(), field);
        return field;
    };
    if (weq::GetSeparateData(5, length, record.c_str(), field) < 0) return false;
    row->toId = static_cast<int32_t>(std::strtol(field, nullptr, 10));
    weq::CopyCut(row->fromName, sizeof row->fromName, take(0));
    row->fromPref = static_cast<int16_t>(std::strtol(take(1), nullptr, 10));
    row->fromId = static_cast<int32_t>(std::strtol(take(2), nullptr, 10));
    weq::CopyCut(row->toName, sizeof row->toName, take(3));
    row->toPref = static_cast<int16_t>(std::strtol(take(4), nullptr, 10));
    DropQuotes(row->fromName);
    DropQuotes(row->toName);
    return true;
}

struct Outcome {
    int32_t time = -1, distance = -1, toll = -1;
    int32_t points = 0;  // of the route object
};

// The route's points toward the row's destination; 0 when the call failed (its
// count would be whatever it was given).
int32_t RoutePoints(const Job &job, const Row &row, double *points) {
    int32_t room = kRoom;
    const double code = PairToCode(row.toPref, row.toId);
    const int32_t result = job.settings.detailShape ? KVR_DDIJ_GetCalcRouteDetail(code, &room, points, 0)
                                                    : KVR_DDIJ_GetCalcRouteXY(code, &room, points, 0);
    if ((result != 0 && result != 1) || room < 0) return 0;
    return room < kRoom ? room : kRoom;
}

int32_t Toll(const Job &job, FareState *fare, const Row &row) {
    if (job.settings.carClass == 0) return -1;
    FareRecord record{};
    if (fare != nullptr) GetFareAtOnce(fare, row.toPref, row.toId, &record);
    const int32_t fares[5] = {record.FareSS, record.FareS, record.FareM, record.FareL, record.FareLL};
    return fares[job.settings.carClass - 1];
}

std::string MidRow(const Row &row, const Outcome &out) {
    char text[256];
    int n = std::snprintf(text, sizeof text, "%s,%02d,%d,%s,%02d,%d,", row.fromName, row.fromPref, row.fromId,
                          row.toName, row.toPref, row.toId);
    if (out.time < 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "-1,-1,-1\r\n");
    else
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%d,%d,%d\r\n", out.time, out.distance,
                      out.toll);
    return text;
}

std::string MifObject(const Settings &s, const Outcome &out, const double *points) {
    if (out.points < 2) return "none\r\n";
    std::string text = "Pline " + std::to_string(out.points) + "\r\n";
    char line[128];
    for (int32_t k = 0; k < out.points; ++k) {
        std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", points[2 * k], points[2 * k + 1]);
        text += line;
    }
    std::snprintf(line, sizeof line, "    Pen (%d,%d,%d)\r\n", s.penWidth, s.penPattern, s.penColour);
    return text + line;
}

std::string WriteFailure(int32_t row, int32_t count, const Job &job) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "計算結果ファイルの書き込みに失敗しました。\r\n"
                  "コントロールファイルのレコード数が多すぎるか、ディスクの空き容量が不足しています。\r\n\r\n"
                  "エラーレコード = %d / %d\r\nＭＩＤサイズ = %.1lfmb, ＭＩＦサイズ = %.1lfmb)",
                  row, count, static_cast<double>(job.midBytes) / 1024.0 / 1024.0,
                  static_cast<double>(job.mifBytes) / 1024.0 / 1024.0);
    return text;
}

// The rows, on the loaded network; 1 when all were written.
int32_t RunRows(Job &job) {
    weq::ProgressMessage("Loading Road Networks...");
    weq::ProcessBar(0.0f);
    ClearNetworkFlags();
    if (KVR_DDIJ_LoadRoadNetworksEx(LoadFlags(MemorySetting(), false)) == 0)
        return Fail(job, "Can't load the road networks.");
    FareState *fare = KVR_TOLL_IsFareExist() != 0 ? KVR_TOLL_FareOpen() : nullptr;
    const int32_t count = weq::CountAscRecord(MidOf(job.settings.controlMif).c_str());
    if (!Prepare(job)) return 0;
    if (count < 0) return Fail(job, "Can't read the input mid at rec=0");
    std::vector<double> points;
    try {
        points.assign(kRouteBufferPoints * 2, 0.0);
    } catch (const std::bad_alloc &) {
        return Fail(job, "Can't allocate the memory for the route buffer.");
    }
    const Settings &s = job.settings;
    // The fast job looks one row ahead to see whether the next row shares the
    // origin; the literal one reads the same rows in the same order.
    Row row{}, next{};
    bool next_read = count > 0 && ReadRow(job, &next);
    int32_t searched = 0;
    for (int32_t i = 0; i < count; ++i) {
        char text[128];
        if (!next_read) {
            std::snprintf(text, sizeof text, "Can't read the input mid at rec=%d", i);
            return Fail(job, text);
        }
        const Row previous = row;
        row = next;
        next_read = i + 1 < count && ReadRow(job, &next);

        std::snprintf(text, sizeof text, "%s => %s\r\n%d / %d", row.fromName, row.toName, i + 1, count);
        if (weq::ProgressMessage(text) == 0 ||
            weq::ProcessBar(static_cast<float>(i) / static_cast<float>(count)) == 0) {
            job.showMessage = false;
            return Fail(job, "２点間距離計算を中止しました。");
        }
        const bool new_origin = i == 0 || row.fromPref != previous.fromPref || row.fromId != previous.fromId;
        if (new_origin) {
            const bool shared = next_read && i + 1 < count && next.fromPref == row.fromPref &&
                                next.fromId == row.fromId;
            if (job.method == BatchMethod::kFast && !shared)
                searched = PairRoute(row.fromPref, row.fromId, row.toPref, row.toId, s.routeFlags, !s.byTime);
            else
                searched = FullPairRoute(row.fromPref, row.fromId, s.routeFlags, !s.byTime);
        }
        Outcome out;
        if (searched != 0) {
            const int32_t time = PairValue(row.toPref, row.toId, Unit::Minutes);
            const int32_t distance = PairValue(row.toPref, row.toId, Unit::Metres);
            if (time >= 0 && distance >= 0) {
                out.time = time;
                out.distance = distance;
                if (s.routeObject) out.points = RoutePoints(job, row, points.data());
                out.toll = Toll(job, fare, row);
            }
        }
        if (!Write(job.resultMid, MidRow(row, out), &job.midBytes) ||
            !Write(job.resultMif, MifObject(s, out, points.data()), &job.mifBytes)) {
            job.showMessage = true;
            return Fail(job, WriteFailure(i, count, job));
        }
    }
    return 1;
}

// The job's progress callback: the rows, then the network unloaded, the host
// state cleared and the files closed whatever happened.
int32_t Worker(HWND, void *, char *buffer) {
    Job &job = *reinterpret_cast<Job *>(buffer);
    const int32_t done = RunRows(job);
    KVR_DDIJ_UnloadRoadNetworksEx();
    ClearNetworkFlags();
    CloseAll(job);
    return done;
}

void ShowCursor(uintptr_t id) { plat::SetCursor(plat::LoadCursor(nullptr, id)); }

}  // namespace

int32_t CalcFromToRoute(HWND owner, BatchMethod method) {
    weq::EraseLocalLog();
    ShowCursor(plat::IDC_WAIT);
    Job job;
    job.method = method;
    job.settings = ReadSettings();
    job.showMessage = true;
    const bool prepared = Prepare(job);
    CloseAll(job);
    int32_t result = 0;
    // A dialog that could not be made (-1) is a failure too.
    if (prepared)
        result = weq::OpenModal(owner, kCaption, 1, Worker, nullptr, reinterpret_cast<char *>(&job)) == 1 ? 1 : 0;
    // A job that never started (the toolkit refused the dialog and said so) has no
    // message of its own: no empty line, no empty box.
    if ((!prepared || result == 0) && !job.message.empty()) {
        LogLine(job.message);
        if (job.showMessage)
            plat::MessageBox(owner, job.message.c_str(), kErrorCaption, plat::MB_ICONHAND | plat::MB_TASKMODAL);
    }
    ShowCursor(plat::IDC_ARROW);
    return prepared ? result : 0;
}

}  // namespace kvr::host
