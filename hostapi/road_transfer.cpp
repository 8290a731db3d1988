/*
 * Converts host road-point and road-section records into fixed-layout work-file records and writes
 * them to two files whose handles are held in process-wide variables. StartTransfer opens the node
 * file and then the link file in the folder the WorkFolder callback returns. SetDrotenRecord and
 * SetDkukanRecord each convert one record with MakeNodeStr or MakeLinkStr and write it to its
 * file. EndTransfer flushes and closes whatever is open. Every code is a prefecture parsed from
 * text combined with a numeric id by TransferCode, and every failed open shows a stop box with a
 * beep.
 */
#include "hostapi/road_transfer.h"

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/paths.h"

namespace kvr::host {
namespace {

// The open work files; plain process-wide values, the host calls on one thread.
HANDLE node_file = nullptr;
HANDLE link_file = nullptr;

// The same six characters that isspace accepts in the "C" locale, tested directly so the current
// locale has no effect.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void OpenError(const char *format, const std::string &path) {
    char text[512];
    // The format takes one %s for the path; snprintf cuts the text short rather than overrun the
    // 512 bytes.
    std::snprintf(text, sizeof text, format, path.c_str());
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(nullptr, text, "File Error", plat::MB_ICONSTOP);
}

// Opens one work file without sharing, at its end when appending; null (after
// the box) on failure. With no work folder the open is refused: the file would
// land wherever the process happens to run.
HANDLE OpenWorkFile(const WorkFolder &work_folder, const char *name, int32_t append, const char *message) {
    // An empty std::function counts as no work folder, the same as a folder callback that returns
    // an empty string.
    const std::string folder = work_folder ? work_folder() : std::string();
    char path[260] = {};
    // The path is built even without a folder so that the box names the bare file, e.g. "Can't
    // open NODESTR.WRK(NODESTR.WRK) !".
    weq::CombinePathFile(path, folder.c_str(), name);
    if (folder.empty()) {
        OpenError(message, path);
        return nullptr;
    }
    // Share mode 0 keeps any other open of the same file failing while this handle lives.
    // Appending opens the existing file or creates it; otherwise CREATE_ALWAYS empties it at once,
    // before any record is written.
    HANDLE file = append != 0
                      ? plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0)
                      : plat::CreateFile(path, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    // Folds the invalid-handle value into null, so callers test only for null.
    if (file == plat::INVALID_HANDLE_VALUE) file = nullptr;
    // A failed seek to the end closes the file, so a failed append never leaves a handle open.
    if (file != nullptr && append != 0 && !plat::SetFilePointerEx(file, 0, nullptr, plat::FILE_END)) {
        plat::CloseHandle(file);
        file = nullptr;
    }
    if (file == nullptr) OpenError(message, path);
    return file;
}

// A short write counts as a failure as well as a failed call, so 1 from the Set functions means
// every byte of the record was written.
bool WriteRecord(HANDLE file, const void *record, DWORD size) {
    DWORD done = 0;
    return plat::WriteFile(file, record, size, &done) && done == size;
}

// The handle is nulled so that later Set and End calls see the file as closed.
void CloseWorkFile(HANDLE *file) {
    plat::FlushFileBuffers(*file);
    plat::CloseHandle(*file);
    *file = nullptr;
}

}  // namespace

int32_t DecimalField(const char *field, size_t size) {
    size_t at = 0;
    while (at < size && field[at] != '\0' && IsSpace(field[at])) ++at;
    bool negative = false;
    if (at < size && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    int64_t value = 0;
    // The loop stops once the value reaches 0x7FFFFFFF, so at most one digit more is added and
    // int64 cannot overflow: "9999999999" stops at 9999999999, which is clamped to 2147483647 (or
    // -2147483647 with a minus).
    for (; at < size && field[at] >= '0' && field[at] <= '9' && value < 0x7FFFFFFF; ++at)
        value = value * 10 + (field[at] - '0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    return static_cast<int32_t>(negative ? -value : value);
}

double TransferCode(int32_t pref, int32_t id) {
    // The factor is 1e12, so prefecture 13 and id 5 give 13000000000005.
    return static_cast<double>(pref) * 10000.0 * 10000.0 * 10000.0 + static_cast<double>(id);
}

bool MakeNodeStr(const DrotenRecord &in, NodeStrRecord *out) {
    const auto pref = static_cast<int16_t>(DecimalField(in.szPref, sizeof in.szPref));
    if (pref < 1 || in.nId < 1) return false;
    const auto twin_pref = static_cast<int16_t>(DecimalField(in.szTwinPref, sizeof in.szTwinPref));
    NodeStrRecord r;
    // Zeroing first makes the padding bytes zero as well, so records with the same input are byte
    // for byte the same.
    std::memset(&r, 0, sizeof r);
    r.dNodeCode = TransferCode(pref, in.nId);
    // The twin code depends only on the twin prefecture: twin prefecture 14 with twin id 0 still
    // gives 14e12, while a twin prefecture below 1 gives 0.0 yet is still stored in sTwinPref.
    r.dTwinCode = twin_pref >= 1 ? TransferCode(twin_pref, in.nTwinId) : 0.0;
    r.sPref = pref;
    r.sTwinPref = twin_pref;
    std::memcpy(&r.dX, &in.dX, sizeof r.dX);
    std::memcpy(&r.dY, &in.dY, sizeof r.dY);
    // Each of the eight slots keeps its position; a zero or negative link id leaves 0.0 in that
    // slot.
    for (int i = 0; i < 8; ++i) r.dLinkCode[i] = in.nLinkId[i] > 0 ? TransferCode(pref, in.nLinkId[i]) : 0.0;
    *out = r;
    return true;
}

bool MakeLinkStr(const DkukanRecord &in, LinkStrRecord *out) {
    const auto pref = static_cast<int16_t>(DecimalField(in.szPref, sizeof in.szPref));
    const int32_t city = DecimalField(in.szCity, sizeof in.szCity);
    if (pref < 1 || in.nId < 1 || in.nNodeA < 1 || in.nNodeB < 1 || city < 1) return false;
    LinkStrRecord r;
    std::memset(&r, 0, sizeof r);
    r.dLinkCode = TransferCode(pref, in.nId);
    r.dNodeCodeA = TransferCode(pref, in.nNodeA);
    r.dNodeCodeB = TransferCode(pref, in.nNodeB);
    // Prefecture 13 and city 101 give 13101; the city is not limited to three digits, so city 1234
    // gives 14234.
    r.nCityCode = pref * 1000 + city;
    r.sPref = pref;
    r.unSpeedAB = in.unSpeedAB;
    r.unSpeedBA = in.unSpeedBA;
    r.unLength = in.unLength;
    // Road class and width are not checked; a field without digits stores 0.
    r.sRoadClass = static_cast<int16_t>(DecimalField(in.szRoadClass, sizeof in.szRoadClass));
    r.sWidth = static_cast<int16_t>(DecimalField(in.szWidth, sizeof in.szWidth));
    *out = r;
    return true;
}

int32_t StartTransfer(const WorkFolder &work_folder, int32_t append) {
    HANDLE node = OpenWorkFile(work_folder, kNodeStrWorkFile, append, "Can't open NODESTR.WRK(%s) !");
    // A failed node open returns before any global is touched, so a transfer that is already open
    // goes on unchanged.
    if (node == nullptr) return 0;
    // A transfer that is open already holds both files, so the open above failed
    // for it; the handles below are free.
    if (node_file != nullptr) CloseWorkFile(&node_file);
    node_file = node;
    HANDLE link = OpenWorkFile(work_folder, kLinkStrWorkFile, append, "Can't open LINKSTR.WRK(%s) !");
    // Here the node file stays held: SetDrotenRecord still writes to it, SetDkukanRecord returns
    // 0, and EndTransfer closes it and returns 0.
    if (link == nullptr) return 0;
    if (link_file != nullptr) CloseWorkFile(&link_file);
    link_file = link;
    return 1;
}

int32_t SetDrotenRecord(const DrotenRecord *record) {
    // A closed node file, a null pointer and a refused record each return 0 without writing
    // anything.
    if (node_file == nullptr || record == nullptr) return 0;
    NodeStrRecord r;
    if (!MakeNodeStr(*record, &r)) return 0;
    return WriteRecord(node_file, &r, sizeof r) ? 1 : 0;
}

int32_t SetDkukanRecord(const DkukanRecord *record) {
    // Same rules as SetDrotenRecord, applied to the link file.
    if (link_file == nullptr || record == nullptr) return 0;
    LinkStrRecord r;
    if (!MakeLinkStr(*record, &r)) return 0;
    return WriteRecord(link_file, &r, sizeof r) ? 1 : 0;
}

int32_t EndTransfer() {
    // Checked before closing, because the closes reset both handles; a second EndTransfer
    // therefore returns 0.
    const bool both = node_file != nullptr && link_file != nullptr;
    if (node_file != nullptr) CloseWorkFile(&node_file);
    if (link_file != nullptr) CloseWorkFile(&link_file);
    return both ? 1 : 0;
}

}  // namespace kvr::host
