// Names of the network and location-table files in a folder. Each writes the
// folder joined with the name into out (260 bytes) and returns what
// WEQ_CombinePathFile returns (0 when the path fit). Network files take the
// object's szWorkDir as the folder, table files its szDijWorkDir. An empty (or
// null) folder gives an empty path and kJoinInvalid: no folder names no file.
#pragma once

#include <cstdint>

namespace kvr {

int32_t FNAME_GetMapAttrFileName(char *out, const char *folder);
int32_t FNAME_GetMapCalcFileName(char *out, const char *folder);
int32_t FNAME_GetMapDrawFileName(char *out, const char *folder);
int32_t FNAME_GetMapLocFileName(char *out, const char *folder);
int32_t FNAME_GetMapRuleFileName(char *out, const char *folder);
int32_t FNAME_GetRtWeightFileName(char *out, const char *folder);
int32_t FNAME_GetLinkIdxFileName(char *out, const char *folder);
int32_t FNAME_GetLinkNameFileName(char *out, const char *folder);
int32_t FNAME_GetLinkNodeFileName(char *out, const char *folder);
int32_t FNAME_GetNodeAttrFileName(char *out, const char *folder);
int32_t FNAME_GetNodeIdxFileName(char *out, const char *folder);
int32_t FNAME_GetNodeLinkFileName(char *out, const char *folder);
int32_t FNAME_GetNodeNameFileName(char *out, const char *folder);
int32_t FNAME_GetLinkDefFileName(char *out, const char *folder);
int32_t FNAME_GetLNameStrFileName(char *out, const char *folder);
int32_t FNAME_GetLinkStrFileName(char *out, const char *folder);
int32_t FNAME_GetNNameStrFileName(char *out, const char *folder);
int32_t FNAME_GetNodeStrFileName(char *out, const char *folder);
int32_t FNAME_GetOneWayStFileName(char *out, const char *folder);
int32_t FNAME_GetTrafRuleFileName(char *out, const char *folder);
int32_t FNAME_GetTimeDijFileName(char *out, const char *folder);
int32_t FNAME_GetDistDijFileName(char *out, const char *folder);
int32_t FNAME_GetTblInfoFileName(char *out, const char *folder);
int32_t FNAME_GetIntLocFileName(char *out, const char *folder);

// Puts the suffix before the extension of the path (260 bytes), in place:
// timedij.tbl with "H" becomes timedijH.tbl; no extension, suffix at the end.
void FNAME_InsertSuffix(char *path, const char *suffix);

}  // namespace kvr
