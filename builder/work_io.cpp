/*
 * Holds a number within a field's 0 to max range; a value outside it is stored at the nearer bound
 * and logged as a warning.
 */
#include "builder/work_io.h"

#include <algorithm>
#include <cinttypes>

#include "builder/report.h"

namespace kvr {

uint32_t ClampToField(int64_t value, uint32_t max, const char *file, int64_t row, const char *field) {
    if (value >= 0 && value <= static_cast<int64_t>(max)) return static_cast<uint32_t>(value);
    // For example, -1 is stored as 0 and 70000 as 65535 when max is 65535.
    uint32_t held = value < 0 ? 0 : max;
    LogFormat(true, "Warning: %s of %s row %" PRId64 " is %" PRId64 ", out of range; stored as %u",
              field ? field : "value", file ? file : "", row, value, held);
    return held;
}

}  // namespace kvr
