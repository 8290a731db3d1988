// The host library's state, settings and loading exports: thin shells over the
// road-network library's default object and the host state.
#include <cstdint>
#include <cstring>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "platform/ini.h"
#include "platform/locations.h"
#include "platform/ui.h"
#include "utility/export_guard.h"
#include "utility/paths.h"
#include "utility/window_services.h"

namespace host = kvr::host;

namespace {

// A null buffer or path: the failure value and one log line.
bool IsNull(const void *p, const char *export_name) { return host::IsNullArgument(p, export_name); }

// Loads a stock system cursor by id (no module handle) and makes it current; the load exports use
// it to show the wait cursor for the length of the library call.
void ShowCursor(uintptr_t id) { plat::SetCursor(plat::LoadCursor(nullptr, id)); }

// Copies text into a 260-byte buffer, cut to 259 characters.
void CopyPath(char *out, const std::string &text) {
    // The cap of 259 keeps the last of the 260 bytes for the terminator, so a 300-character folder
    // arrives as its first 259 characters.
    const size_t n = text.size() < 259 ? text.size() : 259;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Shared by the plain and Ex load exports. The host's network flags are cleared before every load,
// and the wait cursor stays up until the library returns. The arrow comes back whatever the
// result, and any nonzero library result becomes 1.
int32_t Load(uint32_t flags) {
    ShowCursor(plat::IDC_WAIT);
    host::ClearNetworkFlags();
    const int32_t loaded = KVR_DDIJ_LoadRoadNetworksEx(flags);
    ShowCursor(plat::IDC_ARROW);
    return loaded != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

// Returns 1 whenever the library's finalize returns.
int32_t KVR_DIS_Finalize(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        KVR_ADMN_Finalize();
        return 1;
    });
}

int32_t KVR_DIS_GetDocumentFolder(char *lpszFolder) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszFolder, name)) return 0;
        std::string folder;
        // When the platform cannot name the folder, the caller's buffer is left untouched and 0 is
        // returned.
        if (!plat::GetSpecialFolder(5, &folder)) return 0;
        CopyPath(lpszFolder, folder);
        return 1;
    });
}

int32_t KVR_DIS_GetVelmoranIni(char *lpszIniFile) {
    const char *const name = __func__;
    // This export fails with weq::kJoinInvalid rather than 0. On success it returns whatever
    // CombinePathFile gives for the joined path.
    return weq::Guarded(name, weq::kJoinInvalid, [&]() -> int32_t {
        if (IsNull(lpszIniFile, name)) return weq::kJoinInvalid;
        const std::string folder = host::SettingsFolder();
        if (folder.empty()) {
            // Never a bare file name in the current folder.
            lpszIniFile[0] = '\0';
            host::LogLine("KVR_DIS_GetVelmoranIni: the settings folder cannot be had");
            return weq::kJoinInvalid;
        }
        // Joins the settings folder and the fixed file name into the caller's buffer; the join's
        // own result is the export's result.
        return weq::CombinePathFile(lpszIniFile, folder.c_str(), "Velmoran.ini");
    });
}

int32_t KVR_DIS_GetCalcMapCoordSys(char *lpszCoordSys) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszCoordSys, name)) return 0;
        // Zeroing 64 bytes first means a copy of at most 63 is always terminated. The caller's
        // buffer must therefore hold 64 bytes.
        std::memset(lpszCoordSys, 0, 64);
        char def_file[260] = {};
        // The value comes from the INFORMATION section of the road-definition file the library
        // names. When the file or key is missing, the default text is used.
        KVR_ADMN_GetRoadDefFileName(def_file);
        char value[512] = {};
        plat::GetPrivateProfileString("INFORMATION", "CoordSys", "CoordSys Earth Projection 1, 97", value,
                                      sizeof value, def_file);
        // Returns the byte count copied, not 1. The 31-byte default text returns 31, and a 70-byte
        // value is cut to 63 and returns 63.
        const size_t n = std::strlen(value) < 63 ? std::strlen(value) : 63;
        std::memcpy(lpszCoordSys, value, n);
        return static_cast<int32_t>(n);
    });
}

int32_t KVR_DIS_SetWorkDir(const char *lpszWorkDir) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszWorkDir, name)) return 0;
        return KVR_ADMN_SetWorkDir(lpszWorkDir) != 0 ? 1 : 0;
    });
}

int32_t KVR_DIS_GetWorkDir(char *lpszWorkDir) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszWorkDir, name)) return 0;
        char folder[260] = {};
        // Returns 0 both when the library fails and when it reports an empty folder, so success
        // never comes with an empty string.
        if (KVR_ADMN_GetWorkDir(folder) == 0 || folder[0] == '\0') return 0;
        CopyPath(lpszWorkDir, folder);
        return 1;
    });
}

// Always returns 0, even after the library has taken the name. Unlike the other setters, a null
// name is passed on without the null check.
int32_t KVR_DIS_SetNodeFileName(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        KVR_ADMN_SetNodeFileName(lpszFileName);
        return 0;
    });
}

int32_t KVR_DIS_SetLinkFileName(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        KVR_ADMN_SetLinkFileName(lpszFileName);
        return 0;
    });
}

// A null folder is logged and gives 0 without asking the library.
int32_t KVR_DIS_IsRoadNetworksExist(const char *lpszWorkDir) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszWorkDir, name)) return 0;
        return KVR_ADMN_IsRoadNetworksExist(lpszWorkDir) != 0 ? 1 : 0;
    });
}

int32_t KVR_DIS_IsCalcNetworkExist(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_IsCalcNetworkExist() != 0 ? 1 : 0; });
}

int32_t KVR_DIS_LoadRoadNetworks(void) {
    // Flags come from the memory setting with the traffic choice off; the Trf export asks the same
    // with it on.
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return Load(host::LoadFlags(host::MemorySetting(), false)); });
}

int32_t KVR_DIS_LoadRoadNetworksEx(uint32_t unModeFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return Load(unModeFlag); });
}

int32_t KVR_DIS_LoadRoadNetworksTrf(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        ShowCursor(plat::IDC_WAIT);
        host::ClearNetworkFlags();
        // Mirrors Load, but the host traffic flag is set only when this load succeeds, after the
        // flags were cleared.
        const int32_t loaded = KVR_DDIJ_LoadRoadNetworksEx(host::LoadFlags(host::MemorySetting(), true));
        if (loaded != 0) host::bTrfNetwork = 1;
        ShowCursor(plat::IDC_ARROW);
        return loaded != 0 ? 1 : 0;
    });
}

int32_t KVR_DIS_UnloadRoadNetworks(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Unloads first and clears the host flags afterwards; the Trf variant does the same two
        // steps in the other order. Both always return 1.
        KVR_DDIJ_UnloadRoadNetworksEx();
        host::ClearNetworkFlags();
        return 1;
    });
}

int32_t KVR_DIS_UnloadRoadNetworksTrf(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        host::ClearNetworkFlags();
        KVR_DDIJ_UnloadRoadNetworksEx();
        return 1;
    });
}

int32_t KVR_DIS_IsRoadNetworksLoaded(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_DDIJ_IsRoadNetworksLoaded() != 0 ? 1 : 0; });
}

int32_t KVR_DIS_BuildRoadNetworks400(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_BuildRoadNetworks400(hWnd, lpszIniFile); });
}

int32_t KVR_DIS_ResumeOneWayInfo(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A null handle makes the foreground window the owner. The owner's windows are disabled
        // around the library call and enabled again before the result is turned into 0 or 1.
        HWND owner = hWnd != nullptr ? hWnd : plat::GetForegroundWindow();
        weq::DisableOwnedWindows(owner);
        const int32_t done = KVR_ADMN_ResumeOneWayInfo(owner);
        weq::EnableOwnedWindows(owner);
        return done != 0 ? 1 : 0;
    });
}

int32_t KVR_DIS_AssessDiskSpace(int32_t nNode, int32_t nLink, const char *lpszDir) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        // The library refuses a missing folder itself.
        IsNull(lpszDir, name);
        // The two disk-space exports differ only in the last mode value, 7 here and 15 for the
        // shape variant. The library's estimate is returned unchanged.
        return KVR_ADMN_AssessDiskSpaceEx(nNode, nLink, lpszDir, 7);
    });
}

int32_t KVR_DIS_AssessDiskSpaceShape(int32_t nNode, int32_t nLink, const char *lpszDir) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        IsNull(lpszDir, name);
        return KVR_ADMN_AssessDiskSpaceEx(nNode, nLink, lpszDir, 15);
    });
}

}  // extern "C"
