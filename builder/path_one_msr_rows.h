// Rows of the MSR source files as work-file records. The MSR data is split by
// prefecture and numbered within each: every code is composed from a prefecture
// column and a number column (msr_code.h). Each reader zero-fills its record,
// reads the next row and fills the record from the row's columns; kBadCode is a
// row whose 18-digit code does not fit (CodeErrorText names it).
#pragma once

#include <cstdint>
#include <string>

#include "builder/path_one_kvr_rows.h"

namespace kvr {

// TUKOUJ rows are read into a 512-byte buffer.
inline constexpr int32_t kTukoujRowBytes = 512;

// A number column composed with a prefecture: a number of 0 (or none) gives the
// code 0 unless `zero_composes`. False when the code does not fit.
bool MsrCodeColumn(const SourceFile &file, int64_t prefecture, size_t at, int32_t code_length, bool zero_composes,
                   double *code);

// The data error for a row whose code does not fit: names the file and the row.
std::string CodeErrorText(const SourceFile &file);

// DROTEM.MID row and its MIF object ("Point x y"; "none" leaves (0,0)). kEnd at
// the end of either file: MID rows without an object are not stored.
RowRead GetDrotenRecord(SourceFile &mif, SourceFile &mid, NodeStore *record, int32_t code_length);
// DROTEM.MID columns 0, 1, 2 and 5.
RowRead GetDrotenNameRecord(SourceFile &mid, NodeNameStore *record, int32_t code_length);
RowRead GetDkukanRecord(SourceFile &file, LinkStore *record, int32_t code_length, uint16_t speed_a,
                        uint16_t speed_b);
RowRead GetKukanzRecord(SourceFile &file, LinkNameStore *record, int32_t code_length);
// kEnd also for a row whose prefecture is below 1 or whose point or section
// number is 0: it ends the file's rules (`*stopped` then set).
RowRead GetTukoujRecord(SourceFile &file, RuleStorage *record, int32_t code_length, bool *stopped);

}  // namespace kvr
