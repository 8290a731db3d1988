// The string table of the utility library's resources.
#pragma once

namespace weq {

inline constexpr int kStringFileFilter = 1020;
inline constexpr int kStringCancel = 1021;
inline constexpr int kStringSettings = 1022;
inline constexpr int kStringInitializing = 1023;
inline constexpr int kStringClosing = 1024;

// The text of a string of the table; NULL for an id it does not hold.
inline const char *LibraryString(int id) {
    switch (id) {
    case kStringFileFilter:
        return "All Files(*.*);*.*;CSV file(*.csv);*.csv;ASCII file(*.asc);*.asc;DAT file(*.dat);*.dat;"
               "TEXT file(*.txt);*.txt;";
    case kStringCancel: return "キャンセル";
    case kStringSettings: return "設定(&S)";
    case kStringInitializing: return "初期化中．．．";
    case kStringClosing: return "終了処理中．．．";
    default: return nullptr;
    }
}

}  // namespace weq
