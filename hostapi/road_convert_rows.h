// The rows of the interchange files LINK.IFF and NODE.IFF, each piece formatted
// as printf formats it into 64 bytes (cut at 63). Two forms with identical
// bytes: literal:: formats every piece with snprintf (the definition, and the
// oracle of the tests); the other writes the digits itself wherever the value
// allows and falls back to snprintf for the rest (non-finite, huge, fractional
// or negative-zero codes).
#pragma once

#include <cstdint>
#include <string>

#include "formats/transfer_files.h"

namespace kvr::host {

// Appends the LINK.IFF row of a section record, CR LF included.
void AppendLinkIffRow(const LinkStrRecord &rec, std::string *row);
// Appends the NODE.IFF row of a point record with its city code and its filled
// slots (the rest printed empty), CR LF included.
void AppendNodeIffRow(const NodeStrRecord &rec, int32_t city, const double *slots, int filled, std::string *row);

namespace literal {
void AppendLinkIffRow(const LinkStrRecord &rec, std::string *row);
void AppendNodeIffRow(const NodeStrRecord &rec, int32_t city, const double *slots, int filled, std::string *row);
}  // namespace literal

}  // namespace kvr::host
