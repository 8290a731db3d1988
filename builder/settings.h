// The build settings INI and the road definition file linkdef.dat that Path One
// writes into the network folder and every later step reads.
#pragma once

#include <cstdint>
#include <string>

#include "formats/network_files.h"
#include "kvr_types.h"

namespace kvr {

// 1 when [SYSTEM] FORMAT is "MSR" in any letter case, else 0 (the KVR format).
int GetSourceFormat(const char *ini);

// The network folder: [FOLDER] CALCMAPDIR, or the INI's own folder when that value
// is shorter than 2 characters. Cut to 259 characters. Empty for a NULL INI.
std::string GetCalcMapDir(const char *ini);

// A file of the network folder.
std::string NetworkFile(const char *ini, const char *name);

// [SYSTEM] CODELENGTH of linkdef.dat in the network folder, 14 when missing.
int32_t GetCodeLength(const char *ini);

// Integer and text keys of the settings INI itself.
int32_t SettingInt(const char *ini, const char *section, const char *key, int32_t def);
std::string SettingText(const char *ini, const char *section, const char *key, const char *def, uint32_t size);

inline constexpr int kMaxTollClasses = 10;

struct RoadFlagDef {
    int32_t tollCount;
    int32_t tollClass[kMaxTollClasses];
    int32_t highway;
    int32_t payRoad;
    int32_t ferry;
    int32_t railroad;
    int32_t parking;
    int32_t tollGate;
    int32_t pedestrian;
};

// Reads [TOLLROAD] (at most 10 classes) and the [ROADFLAG] codes of linkdef.dat.
int LoadRoadFlagDef(RoadFlagDef *def, const char *ini);

// The RoadFlag byte of a link from its road class and road-flag code.
uint8_t RoadFlagOf(int16_t road_class, int16_t road_flag_code, const RoadFlagDef &def);

// Sets the RoadFlag byte of the record from its road class and the code.
int SetLinkRoadFlag(int32_t road_flag_code, const RoadFlagDef &def, LinkName *record);

// Writes linkdef.dat into the network folder (first step of Path One). The KVR form
// shows and logs its progress text first.
int CreateRoadDef(HWND owner, const char *ini, bool kvr_format);

// Copies the Charset and CoordSys header lines of an open MIF file into
// [INFORMATION] of linkdef.dat, leaving the file just after the data keyword line.
int SetMifInformation(HANDLE mif, const char *mif_path, const char *ini);

}  // namespace kvr
