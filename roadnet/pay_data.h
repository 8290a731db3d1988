// Pay data in a network folder: whether it is there, its installation from a
// source folder with PayData.Inf, and the marking of the toll IC links in the
// network files. One source for the road-network library and the builder.
#pragma once

#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// The record a code-index search reads (link.idx, node.idx and the like).
struct CodeIndexRecord {
    double code;    // ascending over the array
    int32_t value;  // what the search returns
    uint32_t unused;
};
static_assert(sizeof(CodeIndexRecord) == sizeof(LinkIndex) && offsetof(CodeIndexRecord, value) == offsetof(LinkIndex, link));

// 1 when the folder holds the five toll tables and a PayData.Inf whose [SYSTEM]
// Result is "OK"; 0 otherwise and for an empty folder name.
int32_t TOLL_IsPayDataExist(const char *folder);

// Copies the five toll tables from the source folder into the network folder
// (writable; a table that is already the network folder's counts as copied),
// stopping at the first that fails, then writes PayData.Inf anew with the time,
// the source and Result OK or ERROR. 1 only when all five were copied and
// PayData.Inf was written; an empty network folder gives 0 and writes nothing.
int32_t TOLL_SetPayData(const char *source_folder, const char *network_folder);

// Marks the toll IC links of the network: RoadFlag bit 0x20 in linkname.dat and
// in the mapattr.dat slots exactly on the links TR_LINK.DAT lists with an IC type
// of 1 or more and IC flag 1. Nothing is written until every file was read and
// found the right size; each file is replaced whole (temporary file and rename).
// Records [SYSTEM] ICFLAG (and ICFLAG_ERROR on failure) in PayData.Inf. 1/0; an
// empty folder gives 0 and writes nothing.
int32_t TOLL_SetLinkICFlag(const char *network_folder);

// The value of the record with the code: halving while more than 512 records
// remain, then a scan of the rest; -1 when absent or count <= 0.
int32_t TOLL_SearchCodeIndex(double code, int32_t count, const CodeIndexRecord *records);

}  // namespace kvr
