// The matrix's point files: one point per line, "name,prefecture,id"; double
// quotes toggle quoting and are dropped, a comma inside quotes is dropped, CR and
// LF are ignored. The field closed by the second comma is the prefecture, the
// field still open at the end of the line the id; the name is the first field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr::analyses {

// Room of a point-file line as the readers take it.
inline constexpr int32_t kPointLineRoom = 2048;

struct MtrxPoint {
    int16_t pref;  // 0 when the line has fewer than two commas
    int32_t id;
};

MtrxPoint ParsePointLine(const char *line);

// The point's name: the first field up to the first comma outside quotes (NUL
// bytes skipped too), cut to 30 bytes without splitting a double-byte
// character; empty when the line has no such comma.
std::string PointName(const char *line);

// Copies at most `max` bytes of text into field (which has room for max + 1),
// never splitting a double-byte character, and ends it with a NUL.
void CopyCut(char *field, const char *text, size_t max);

// The longest prefix of text of at most `max` bytes that splits no double-byte character.
size_t CutLength(const char *text, size_t length, size_t max);

}  // namespace kvr::analyses
