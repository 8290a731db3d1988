// Lookups in the loaded node arrays, and the reader of one link-name record.
#pragma once

#include <cstdint>

#include "formats/network_files.h"
#include "platform/win_types.h"

struct LibObject;

namespace kvr {

// Internal node of the code in the loaded node index, or -1; the record's
// position into *position (-1 when not found; position may be null).
int32_t DDIJ_GetInternalNodeCode(const LibObject *lpDs, double code, int32_t *position);

int32_t DDIJ_GetNodeLocCount(const LibObject *lpDs);
int32_t DDIJ_GetLinkNodeCount(const LibObject *lpDs);
int32_t DDIJ_IsValidNode(const LibObject *lpDs, int32_t node);
int32_t DDIJ_GetNodeX(const LibObject *lpDs, int32_t node);       // 0x7FFFFFFF out of range
int32_t DDIJ_GetNodeY(const LibObject *lpDs, int32_t node);       // -1 out of range
double DDIJ_GetRealNodeCode(const LibObject *lpDs, int32_t node);  // -1.0 out of range
int32_t DDIJ_IsHighwayNode(const LibObject *lpDs, int32_t node);

// Record of the link from linkname.dat of the network folder; 1, or 0 for a link
// outside the link count, a file that does not open or a short read.
int32_t DDIJ_GetLinkNameRecord(const LibObject *lpDs, int32_t link, LinkName *record);
// Record of the link from an open linkname.dat; 1, or 0 for a negative link or a short read.
int32_t DDIJ_ReadLinkNameRecord(HANDLE file, int32_t link, LinkName *record);

}  // namespace kvr
