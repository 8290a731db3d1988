// The host library's own dialogs: the about boxes and the via-point order
// dialog with its point-record file. The exports are shells over these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace kvr::host {

// The library's named resources: the drag cursor and the dialogs' small icon.
inline constexpr char kHandCursor[] = "HandCur";
inline constexpr char kDialogIcon[] = "KVR_ICON";
// Declares them to the window layer (once is enough, again is harmless).
void DeclareHostResources();

// One via point of the point-record file, in file order.
struct QobPointRecord {
    int32_t nOrder;          // list column "順番"
    char szPrefCode[10];     // prefecture code text, at most 9 bytes
    int32_t nPointId;        // road-point id
    char szName1[50];        // point name 1, at most 49 bytes
    char szName2[50];        // point name 2, at most 49 bytes
    char szArriveTime[10];   // arrival time text
    char szDepartTime[10];   // departure time text
    char szSectionDist[10];  // section distance text
    double dWaitTime;        // waiting time
    double dSumTarget;       // counted-in value
    int16_t sPref;           // prefecture, kept
    int32_t nRoadId;         // road id, kept
    int32_t nNoHighway;      // nonzero: no highway from this point
};
static_assert(sizeof(QobPointRecord) == 184 && offsetof(QobPointRecord, dWaitTime) == 152 &&
              offsetof(QobPointRecord, nNoHighway) == 176);

// A line of the file is cut into this many bytes with its CR LF.
inline constexpr size_t kPointLineSize = 260;

// Reads `count` records (the file's record count) into `records` (zeroed by the
// caller). 0 when the file cannot be opened, a line does not fit a line buffer,
// or another record follows the counted ones.
int32_t QOB_SUB_ReadPointRecords(const char *path, QobPointRecord *records, int32_t count);
// Writes the records anew, one TAB-separated line each; 0 when a write failed.
int32_t QOB_SUB_WritePointRecords(const char *path, const QobPointRecord *records, int32_t count);

// Ids of the via-point order dialog.
inline constexpr int kPointList = 1027;
inline constexpr int kPointUp = 1028;
inline constexpr int kPointDown = 1029;
inline constexpr int kPointDelete = 1030;
inline constexpr int kPointCopy = 1031;
inline constexpr int kPointHighway = 1032;
inline constexpr int kPointClear = 1024;
inline constexpr int kPointRenumber = 1025;
inline constexpr int kPointRecalc = 1026;
inline constexpr int kPointArrive = 1014;  // ... 1018: arrival, departure, section, waiting, counted-in
inline constexpr char kPointDialogCaption[] = "中継地点順番変更ダイアログ";

// Runs the via-point order dialog on the file, owned by `owner` (NULL: the
// foreground window); the dialog's result.
int32_t PointRecModDialog(HWND owner, const char *path);

// Ids and captions of the about boxes.
inline constexpr int kAboutProduct = 1019;
inline constexpr int kAboutVersions = 1020;
inline constexpr int kDemoFrame = 2;
inline constexpr char kAboutCaption[] = "距離計算パッケージについて";
inline constexpr unsigned kDemoTimer = 1995;
inline constexpr unsigned kDemoTimerMs = 50;

// The version box; always 1.
int32_t AboutVelmoran(HWND owner, const char *extra_text);
// The animated box with its images and sound taken from `folder`; always 1.
int32_t AboutDemo(HWND owner, const std::string &folder);

}  // namespace kvr::host
