// Field cutting out of text records (',' ';' TAB or TAB-only separated), and the
// fixed-width text item copy.
#pragma once

#include <cstdint>

namespace weq {

// Longest field text taken out of a record, and the output size the builder's
// field cutter always assumes.
inline constexpr int32_t kFieldTextMax = 1023;
inline constexpr int32_t kBuilderFieldOutputSize = kFieldTextMax + 1;

// The builder library's form of WEQ_GetSeparateData: no output size, the output
// is always kBuilderFieldOutputSize bytes (or null). Results as the exported form.
int32_t GetSeparateData(int32_t item, int32_t length, const char *record, char *output);

}  // namespace weq
