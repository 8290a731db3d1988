// The speed-statistics dialog: its caption, command ids and menu items, for the
// export that runs it and for tests that drive it.
#pragma once

#include <cstdint>

#include "platform/ui.h"

struct LibObject;

namespace kvr {

inline constexpr char kSpeedDialogCaption[] = "道路速度一覧";
inline constexpr int kSpeedSwitchButton = 1;  // 詳細 / 概要
inline constexpr int kSpeedCloseButton = 2;   // 閉じる
inline constexpr int kSpeedGatherCommand = 4;
inline constexpr UINT kSpeedMenuAverage = 40001;
inline constexpr UINT kSpeedMenuLinks = 40002;
inline constexpr UINT kSpeedMenuZero = 40003;
inline constexpr UINT kSpeedMenuCopy = 40004;
inline constexpr char kSpeedDetailLabel[] = "詳細(&D) >>";
inline constexpr char kSpeedSummaryLabel[] = "<< 概要(&A)";

// Reads the road definitions of the object's network and shows its speed
// statistics modally on the owner (NULL for none); 1 when the definitions were
// read and the dialog ran, else 0.
int32_t ShowAllSpeed(LibObject *object, HWND owner, int32_t reserved);

}  // namespace kvr
