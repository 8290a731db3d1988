// The user location file and the internal locations: the pass that resolves each
// record's node, the list of distinct nodes (one row and column of the tables
// each) and its write-back, and the lookups from a record to its internal
// location. All on the caller's thread, on the object's Sds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/table_files.h"

struct LibObject;

namespace kvr {

// Paths of the object's location file (empty when none is set), intloc.idx and
// the network's node.idx.
std::string LocationFilePath(const LibObject *lpDs);
std::string IntLocFilePath(const LibObject *lpDs);

// The location file read whole as records (a partial tail ignored), each
// failure logged: "Can't open %s !" under open_caption, "Can't allocate memory
// for %s !" ("Memory Error"), "Can't read %s !" ("File Error"). An empty path
// cannot be opened.
bool ReadLocationFileLogged(LibObject *lpDs, const std::string &path, const char *open_caption,
                            std::vector<LocationRecord> *records);

// Replaces a file whole (a temporary file renamed over it) and tells a file that
// could not be made from one that could not be written.
enum class Rewrite { kDone, kNotOpened, kNotWritten };
Rewrite RewriteFile(const std::string &path, const void *data, uint64_t bytes);

bool CLOC_IsBlankLocation(const LocationRecord &record);

// The 14 node-code digits of the record as one number: leading blanks skipped,
// the longest run of decimal digits read, 0 when there is none.
double LocationNodeCode(const LocationRecord &record);

// Resolves every record's node in node.idx and writes the file back. 1 when every
// non-blank record has a node and the file was written, else 0.
int32_t LCC_ResolveLocationNodes(LibObject *lpDs);

// Builds lpIntLoc / lnIntLoc from the location file: the distinct internal nodes,
// ascending (a record without a node gives -1 first). 1/0.
int32_t SDIJ_MakeIntLocation(LibObject *lpDs);
// With ok, writes each record's internal location into the location file and
// intloc.idx; in every case frees the list. 1 when ok and both were written,
// else 0.
int32_t SDIJ_CloseIntLocation(LibObject *lpDs, int32_t ok);

// The location records for lookups (any earlier ones freed first). 1/0.
int32_t SDIJ_LoadLocationRecords(LibObject *lpDs);
// Nonzero when records were held.
int32_t SDIJ_FreeLocationRecords(LibObject *lpDs);
int32_t SDIJ_IsLocationLoaded(const LibObject *lpDs);
// Internal location of the record index, -1 when out of range or none loaded.
int32_t SDIJ_GetIntLocOfRecord(const LibObject *lpDs, int32_t record);
// Internal location of the first record of the group whose code begins with the
// given code (compared byte for byte); -1 when none. Group at most 2 bytes and
// code at most 15 bytes are read.
int32_t SDIJ_FindLocation(const LibObject *lpDs, const char *group, const char *code);
// Node code of the first record with the internal location; -1.0 when none.
double SDIJ_GetIntLocNodeCode(const LibObject *lpDs, int32_t intLoc);

}  // namespace kvr
