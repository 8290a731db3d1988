// MapInfo MIF/MID point tables and result headers shared by the host library's
// batch jobs and analyses.
//
// A point table is a MIF file (header, then one object per MID row) with its MID
// file (WEQ_MIFtoMID of the MIF path, one record per object). Row k of the MID
// and the k-th point or none object of the MIF describe one point. Lines are
// text records as weq::ReadAscRecord reads them (a record ends at the first CR
// outside double quotes), read whole whatever their length. A line whose first
// characters are "point" or "none" (any case) is an object; every other line is
// skipped while looking for the next one.
//
// Usage (reading a table):
//   HANDLE mif = plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ,
//                                 plat::OPEN_EXISTING, 0);
//   double xy[2]; int32_t colour = 0;
//   while (kvr::host::MIF_ReadNextPoint(mif, xy, &colour) == 1) { ... }
//   plat::CloseHandle(mif);
// and the MID rows with weq::ReadAscRecord (or MidRecord below) and
// WEQ_GetSeparateData (or MidField below).
//
// None of these routines shows a message or writes a log line: each caller turns
// a 0 into its own message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace kvr::host {

// Size of the object and clause lines of MIF_ReadNthObject and of the definition
// of MIF_GetColumnDefinition; copies into them keep at most kMifLineCopy bytes
// (never half a double-byte character) and a NUL.
inline constexpr int32_t kMifLineSize = 512;
inline constexpr int32_t kMifLineCopy = 510;

// The next point or none object from the file position on. Sets xy[0] (longitude)
// and xy[1] (latitude) to 0.0 first. A none object gives 1 with (0, 0), colour
// untouched, nothing more read. A point object "Point x y" gives 1 with its
// coordinates (a run of blanks or TABs, or a ',' or ';' with blanks around it,
// separates once; a missing number reads 0.0). With a colour pointer, a
// following Symbol clause ("Symbol (shape,colour,size)", first word Symbol in any
// case) is consumed and its colour, field 1 split at commas, read as a decimal
// integer; any other following line is left for the next read, the colour as the
// caller set it. 0 when the file ends (or cannot be read) before an object.
int32_t MIF_ReadNextPoint(HANDLE mif, double *xy, int32_t *colour);

// Object n (from 0, counting point and none objects only) read from the start of
// the file. object and clause receive kMifLineSize bytes, cleared first. A none
// object gives object "none" and an empty clause. A point object gives its line
// in object and its Symbol clause line in clause when the next line is one (an
// empty clause otherwise, also for the last object). 1 when found; 0 when the
// file cannot be rewound or ends first. The fourth argument is not used.
int32_t MIF_ReadNthObject(HANDLE mif, int32_t n, char *object, int32_t unused, char *clause);

// Copies the header of source_mif (up to its Data line) to a new file new_mif
// (replaced when it exists), with k more columns: the Columns line becomes
// "Columns <k + old count>", and the Data line is written as
// " <definitions> \r\nData\r\n", where definitions holds the k new column
// definitions, each ending in CR LF. Every other line is copied as read, with
// CR LF. A Columns line is one whose first word is Columns (any case) followed by
// a number; a Data line one that holds only the word Data (any case, blanks
// around), so columns named Database or Data do not end the copy. 1 when the
// whole header was written; 0 when a file cannot be opened, a write fails or the
// source ends without a Data line (what was written stays in new_mif).
int32_t MIF_CopyHeaderAddColumns(const char *source_mif, const char *new_mif, int32_t k, const char *definitions);

// Column definition n (from 0: the lines after the Columns line up to the Data
// line) of the MIF file, trimmed of ASCII and full-width blanks, into definition
// (kMifLineSize bytes). 1 when found, 0 when the file cannot be opened or the
// line is not there.
int32_t MIF_GetColumnDefinition(const char *mif, int32_t n, char *definition);

// Type of column n: 1 when its definition contains "Float" or "float", 2 when it
// contains "Char(" or "char(", else 0 (Integer, Decimal, FLOAT, ...); 0 also when
// n < 0 or the definition is not there. Case-sensitive on purpose.
int32_t MIF_GetColumnType(const char *mif, int32_t n);

// Colour i (from 1) of n spread over the ramp red, yellow, green, cyan, blue, as a
// MapInfo colour (red * 65536 + green * 256 + blue); computed in single precision
// as the ramp has always been, so (2, 4) is 0xAAFF00. n < 2 gives red.
int32_t MIF_GetRampColor(int32_t i, int32_t n);

// Writes the header of the optimal-point result MIF (five columns: prefecture
// code, road-point id, total count, total load, ton-kilometres) with the given
// Charset and CoordSys lines, replacing the file. 1 when every write succeeded,
// 0 otherwise (the file keeps what was written).
int32_t MIF_WriteOptPointHeader(const char *mif, const char *charset, const char *coord_sys);

// ---- Helpers for the callers' MID rows --------------------------------------

// One whole record of a MID (or MIF) file from the file position on, without its
// line end. False at the end of the file or on a read error.
bool ReadWholeRecord(HANDLE file, std::string *record);

// Field n (from 0) of a MID record as WEQ_GetSeparateData cuts it: fields end at
// ',', ';' or TAB, one pair of surrounding double quotes is dropped. Empty when
// the record has fewer fields.
std::string MidField(const std::string &record, int32_t n);

// Whether a MID record has field n at all (it may be empty): a record of k
// separators (',', ';' or TAB) has fields 0 to k; an empty record has none.
bool HasMidField(const std::string &record, int32_t n);

// The real node code of a MID row: prefecture field * 1e12 + id field, both read
// as decimal integers (a field that is not a number reads 0), in doubles.
double MidNodeCode(const std::string &record, int32_t pref_field, int32_t id_field);

}  // namespace kvr::host
