// File and folder choosers that other libraries call directly.
#pragma once

#include "platform/win_types.h"

namespace weq {

// Lets the user pick a folder in the file dialog with its file controls hidden.
// folder (260 bytes) is cut to 255 bytes and stripped of trailing blanks, opens
// the dialog, and receives the chosen folder on OK (1); 0 on Cancel.
int32_t WeqSelectDirDialog(HWND owner, const char *title, char *folder);

// The filter index (1-based) that a default pattern selects in a filter list
// whose last character separates its items: its first occurrence decides; 1
// when it does not occur.
int FilterIndexOf(const char *filter, const char *pattern);

// The in/out file chooser of WEQ_SelectFileName: path (260 bytes) opens the
// dialog and receives the choice on OK (1); 0 on Cancel, path unchanged.
int32_t SelectFileName(HWND owner, const char *title, char *path, const char *filter, const char *pattern,
                       const char *ok_caption);

}  // namespace weq
