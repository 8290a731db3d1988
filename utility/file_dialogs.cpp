// The file-name dialogs: input, output and in/out choosers on the save-file
// dialog, each with a path form and an INI-backed form.
#include "utility/export_guard.h"
#include "utility/file_dialogs.h"

#include <cstring>
#include <string>

#include "WEQ40.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace weq {
namespace {

// The flag sets of the input, output and in/out forms; the tests check that each form hands its
// own set to the dialog unchanged.
constexpr DWORD kInputFlags = 0x881820;
constexpr DWORD kOutputFlags = 0x880826;
constexpr DWORD kInOutFlags = 0x882824;
// Room for the filter list before its two terminating NULs; a longer list is cut at 255
// characters.
constexpr size_t kFilterSize = 256;

// The OK caption the hook puts on the dialog; none keeps the dialog's own.
struct OkCaption {
    char text[64] = {};
    bool set = false;
};
// Shared by SelectFile and the hook. SelectFile sets it before each dialog, so a call without a
// caption clears a caption left by an earlier call, and the hook reads it when that dialog starts.
OkCaption g_ok_caption;

// Dialog hook. When the dialog starts, it puts the stored caption on the OK button of its parent,
// which is the dialog itself. With no caption set, the button keeps its own text, such as the
// "&Save" the test expects.
plat::UINT_PTR WeqFileDialogHookProc(HWND hook, UINT msg, WPARAM, LPARAM) {
    if (msg == plat::WM_INITDIALOG && g_ok_caption.set)
        plat::SendMessage(plat::GetParent(hook), plat::CDM_SETCONTROLTEXT, plat::IDOK,
                          reinterpret_cast<LPARAM>(g_ok_caption.text));
    return 1;
}

// Shows the save-file dialog seeded from path's folder and file. It returns 1 with the chosen full
// name copied into path on OK, and 0 on Cancel. path is cut and stripped of trailing blanks in
// place before the dialog opens, so even Cancel leaves it trimmed. A null path still opens the
// dialog but receives nothing.
int32_t SelectFile(HWND owner, const char *title, char *path, const char *filter, const char *pattern,
                   const char *ok_caption, DWORD flags) {
    // With no owner given, the active window owns the dialog.
    if (owner == nullptr) owner = plat::GetActiveWindow();
    char folder[plat::MAX_PATH] = {};
    char file[plat::MAX_PATH] = {};
    if (path != nullptr && *path != '\0') {
        path[FitLen(path, plat::MAX_PATH - 1)] = '\0';
        RemoveTrailingBlanks(path);
        weq::SplitPathFile(path, folder, file);
    }
    // Two spare NULs end the list even when it was cut.
    char filters[kFilterSize + 2] = {};
    // The filter's last character is its separator, so "A|*.a|" becomes "A\0*.a\0" followed by the
    // spare NULs, giving the NUL-separated pairs the dialog reads.
    if (filter != nullptr && *filter != '\0') {
        const char separator = filter[std::strlen(filter) - 1];
        std::strncpy(filters, filter, kFilterSize - 1);
        for (size_t i = 0; i < kFilterSize; ++i)
            if (filters[i] == separator) filters[i] = '\0';
    }
    char name[plat::MAX_PATH] = {};
    // The dialog opens on the path's file name or, when the path has none, on the default pattern:
    // an empty path with "*.*" shows "*.*".
    CopyCut(name, sizeof name, *file != '\0' ? file : (pattern != nullptr ? pattern : ""));
    char title_part[plat::MAX_PATH] = {};
    g_ok_caption.set = ok_caption != nullptr;
    if (ok_caption != nullptr) CopyCut(g_ok_caption.text, sizeof g_ok_caption.text, ok_caption);

    plat::OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters;
    // Selects the filter pair that holds the default pattern, or the first pair if the pattern is
    // absent.
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndexOf(filter, pattern));
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrFileTitle = title_part;
    ofn.nMaxFileTitle = sizeof title_part;
    // Without a folder in path, the dialog opens in its own folder.
    ofn.lpstrInitialDir = *folder != '\0' ? folder : nullptr;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    ofn.lpfnHook = WeqFileDialogHookProc;
    if (!plat::GetSaveFileName(&ofn)) return 0;
    if (path != nullptr) CopyCut(path, plat::MAX_PATH, name);
    return 1;
}

// Runs the same dialog seeded from a folder key and a file key of an INI file. Missing keys read
// as empty, so a first call opens on the pattern. Both keys are written back with the chosen
// folder and file only on OK, so Cancel leaves the INI untouched.
int32_t SelectFileWithIni(HWND owner, const char *title, const char *ini, const char *dir_section,
                          const char *dir_key, const char *file_section, const char *file_key, const char *filter,
                          const char *pattern, const char *ok_caption, DWORD flags) {
    if (owner == nullptr) owner = plat::GetActiveWindow();
    char folder[plat::MAX_PATH] = {};
    char file[plat::MAX_PATH] = {};
    plat::GetPrivateProfileString(dir_section, dir_key, "", folder, sizeof folder, ini);
    plat::GetPrivateProfileString(file_section, file_key, "", file, sizeof file, ini);
    char path[plat::MAX_PATH] = {};
    weq::CombinePathFile(path, folder, file);
    if (!SelectFile(owner, title, path, filter, pattern, ok_caption, flags)) return 0;
    weq::SplitPathFile(path, folder, file);
    plat::WritePrivateProfileString(dir_section, dir_key, folder, ini);
    plat::WritePrivateProfileString(file_section, file_key, file, ini);
    // The all-null write is the profile API's request to flush its cached writes for this INI
    // file.
    plat::WritePrivateProfileString(nullptr, nullptr, nullptr, ini);
    return 1;
}

}  // namespace

// Counts the separators before the pattern's first occurrence. Each filter pair adds two, so (2 +
// count) / 2 gives the 1-based pair. Example: "*.b" in "A|*.a|B|*.b|" has 3 separators before it,
// so (2 + 3) / 2 = 2. A match inside pair k's description sees 2(k-1) separators and also yields
// k.
int FilterIndexOf(const char *filter, const char *pattern) {
    if (filter == nullptr || *filter == '\0' || pattern == nullptr || *pattern == '\0') return 1;
    const char *at = std::strstr(filter, pattern);
    if (at == nullptr) return 1;
    const char separator = filter[std::strlen(filter) - 1];
    int separators = 0;
    for (const char *p = filter; p < at; ++p)
        if (*p == separator) ++separators;
    return (2 + separators) / 2;
}

int32_t SelectFileName(HWND owner, const char *title, char *path, const char *filter, const char *pattern,
                       const char *ok_caption) {
    // Uses the in/out flags; WEQ_SelectFileName and WEQ_SelectInOutFileNameEx both end here.
    return SelectFile(owner, title, path, filter, pattern, ok_caption, kInOutFlags);
}

}  // namespace weq

extern "C" {

// Each exported form wraps its call in weq::Guarded with its own name and 0. The Ex forms take a
// path; the others take an INI file and keys. Input, output and in/out differ only in their flags.
int32_t WEQ_SelectInputFileNameEx(HWND hWnd, const char *lpszTitle, char *lpszPath, const char *lpszFilter,
                                  const char *lpszDefPattern, const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFile(hWnd, lpszTitle, lpszPath, lpszFilter, lpszDefPattern, lpszOkCaption, weq::kInputFlags);
    });
}

int32_t WEQ_SelectOutputFileNameEx(HWND hWnd, const char *lpszTitle, char *lpszPath, const char *lpszFilter,
                                   const char *lpszDefPattern, const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFile(hWnd, lpszTitle, lpszPath, lpszFilter, lpszDefPattern, lpszOkCaption,
                               weq::kOutputFlags);
    });
}

int32_t WEQ_SelectFileName(HWND hWnd, const char *lpszTitle, char *lpszPath, const char *lpszFilter,
                           const char *lpszDefPattern, const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFileName(hWnd, lpszTitle, lpszPath, lpszFilter, lpszDefPattern, lpszOkCaption);
    });
}

int32_t WEQ_SelectInOutFileNameEx(HWND hWnd, const char *lpszTitle, char *lpszPath, const char *lpszFilter,
                                  const char *lpszDefPattern, const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Goes through WEQ_SelectFileName, so it has that form's flags and its call is wrapped by
        // Guarded twice.
        return WEQ_SelectFileName(hWnd, lpszTitle, lpszPath, lpszFilter, lpszDefPattern, lpszOkCaption);
    });
}

// INI-backed input form; its output and in/out siblings below differ only in the flags passed.
int32_t WEQ_SelectInputFileName(HWND hWnd, const char *lpszTitle, const char *lpszIniFile,
                                const char *lpszDirSection, const char *lpszDirKey, const char *lpszFileSection,
                                const char *lpszFileKey, const char *lpszFilter, const char *lpszDefPattern,
                                const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFileWithIni(hWnd, lpszTitle, lpszIniFile, lpszDirSection, lpszDirKey, lpszFileSection,
                                      lpszFileKey, lpszFilter, lpszDefPattern, lpszOkCaption, weq::kInputFlags);
    });
}

int32_t WEQ_SelectOutputFileName(HWND hWnd, const char *lpszTitle, const char *lpszIniFile,
                                 const char *lpszDirSection, const char *lpszDirKey, const char *lpszFileSection,
                                 const char *lpszFileKey, const char *lpszFilter, const char *lpszDefPattern,
                                 const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFileWithIni(hWnd, lpszTitle, lpszIniFile, lpszDirSection, lpszDirKey, lpszFileSection,
                                      lpszFileKey, lpszFilter, lpszDefPattern, lpszOkCaption, weq::kOutputFlags);
    });
}

int32_t WEQ_SelectInOutFileName(HWND hWnd, const char *lpszTitle, const char *lpszIniFile,
                                const char *lpszDirSection, const char *lpszDirKey, const char *lpszFileSection,
                                const char *lpszFileKey, const char *lpszFilter, const char *lpszDefPattern,
                                const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SelectFileWithIni(hWnd, lpszTitle, lpszIniFile, lpszDirSection, lpszDirKey, lpszFileSection,
                                      lpszFileKey, lpszFilter, lpszDefPattern, lpszOkCaption, weq::kInOutFlags);
    });
}

}  // extern "C"
