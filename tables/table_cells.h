// The table files of the object's table folder and the two ways to reach their
// cells: the files kept open (after a coherence check) or the time and distance
// tables loaded whole into memory. Memory wins when both are there.
#pragma once

#include <cstdint>
#include <string>

#include "kvr_types.h"

struct LibObject;

namespace kvr {

// The table files, in the order the makers create them.
enum TableFile : int { kTimeTable, kDistTable, kTimeTableH, kDistTableH, kTimeTable1, kDistTable1, kTableFileCount };

// Path of the table file in the object's table folder.
std::string TableFilePath(const LibObject *lpDs, TableFile file);
// The Sds handle field of the table file.
HANDLE *TableHandle(LibObject *lpDs, TableFile file);

// Both tables coherent (length 4 + 4N^2 of their header N, in 64 bits; a header
// above the largest N never is) with one N. 1/0.
int32_t SDIJ_CheckCoherence(LibObject *lpDs);

int32_t SDIJ_OpenTables(LibObject *lpDs);
void SDIJ_CloseTableFiles(LibObject *lpDs);
int32_t SDIJ_LoadTableMemory(LibObject *lpDs);
void SDIJ_FreeTableMemory(LibObject *lpDs);

uint32_t SDIJ_GetTimeCell(LibObject *lpDs, int32_t i, int32_t j);
uint32_t SDIJ_GetDistCell(LibObject *lpDs, int32_t i, int32_t j);
uint32_t SDIJ_GetMemTimeCell(const LibObject *lpDs, int32_t i, int32_t j);
int32_t SDIJ_SetTimeCell(LibObject *lpDs, int32_t i, int32_t j, uint32_t value);
int32_t SDIJ_SetDistCell(LibObject *lpDs, int32_t i, int32_t j, uint32_t value);

// Creates tblinfo.dat holding the 4 bytes of the tag. 1/0.
int32_t SDIJ_WriteTableInfo(LibObject *lpDs, const char *tag);

// Writes `bytes` at `offset` of the open file; true only when all were written.
bool WriteTableAt(HANDLE file, int64_t offset, const void *data, uint64_t bytes);

}  // namespace kvr
