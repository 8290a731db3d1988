// The library's log: one line per failure in the daily log of source "KvrLib".
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

inline constexpr char kLogSource[] = "KvrLib";

// Writes "<object address> YYYYMMDD hh:mm:ss [<caption>] <text>" (address 0 for
// no object), cut to 1023 characters, without the log writer's time stamp. The
// style is a message-box style kept by the callers; no box is ever shown.
// Returns 0.
int32_t ADMN_SaveLog(const LibObject *object, const char *text, const char *caption, uint32_t style = 0x10);

// The same with a printf format for the text, which is cut to 510 characters.
int32_t ADMN_SaveLogF(const LibObject *object, const char *caption, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace kvr
