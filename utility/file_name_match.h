// The simple name patterns of the tree listings: a name and a pattern are each
// split at their first '.' into base and extension, and each part of the pattern
// is x, x*, *x or *x* (equal to, beginning with, ending with, containing x).
// Only a leading and a trailing '*' are special; '?' and inner '*' are plain
// characters. Letters compare without case; double-byte characters are matched
// whole.
#pragma once

namespace weq {

// True when the name matches the pattern. A pattern without an extension is
// matched against the whole name. NULL never matches.
bool WeqMatchFileName(const char *name, const char *pattern);

}  // namespace weq
