// Road data handed over by the host record by record: road points and road
// sections converted at once into the records of NODESTR.WRK and LINKSTR.WRK in
// the work folder (formats/transfer_files.h), each written with a write of its
// own. Both files are held without sharing while a transfer is open, so a
// second start fails until the first one ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/transfer_files.h"
#include "kvr_types.h"

namespace kvr::host {

// A decimal number in a text field of `size` bytes: blanks skipped, an optional
// sign, then digits up to the first other character or the end of the field (the
// field need not end in a NUL); no digits give 0.
int32_t DecimalField(const char *field, size_t size);

// The code of a prefecture and an id: the prefecture times 10000.0 three times,
// plus the id.
double TransferCode(int32_t pref, int32_t id);

// The work-file records of a host record; false (and the record untouched) when
// the host record is refused.
bool MakeNodeStr(const DrotenRecord &in, NodeStrRecord *out);
bool MakeLinkStr(const DkukanRecord &in, LinkStrRecord *out);

// The work folder, asked for anew by each open; empty when there is none.
using WorkFolder = std::function<std::string()>;

// Opens both work files (appending to them, or created empty); 1 when both are
// open. A failed open shows its box and leaves an open transfer as it was; with
// no work folder nothing is opened.
int32_t StartTransfer(const WorkFolder &work_folder, int32_t append);
// Converts and writes one record; 1 when it was written.
int32_t SetDrotenRecord(const DrotenRecord *record);
int32_t SetDkukanRecord(const DkukanRecord *record);
// Flushes and closes what is open; 1 when both files were open.
int32_t EndTransfer();

}  // namespace kvr::host
