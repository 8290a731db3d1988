// Path rules of the toolkit for code that works on std::string: the same
// splitting and joining as the path exports, without their fixed buffers.
// '/' is the separator written; '/' and '\' (never a trail byte) and, where
// stated, ':' end a folder part.
#pragma once

#include <cstdint>
#include <string>

namespace weq {

inline constexpr size_t kPathSize = 260;  // path buffers: 259 characters and the NUL
inline constexpr int32_t kJoinOk = 0;
inline constexpr int32_t kJoinCut = static_cast<int32_t>(0x8007007A);
inline constexpr int32_t kJoinInvalid = static_cast<int32_t>(0x80070057);

// Splits at the last '/', '\' or ':'. A '/' or '\' is dropped from the folder,
// a ':' kept; a separator at the very start stays as the folder (the root).
void SplitPath(const std::string &path, std::string *folder, std::string *name);

// folder, '/' unless it already ends in a separator, name. An empty folder
// gives the name alone, never a path at the root.
std::string JoinPath(const std::string &folder, const std::string &name);

// The path with the extension of its file part (from its last '.') replaced by
// ext, or ext appended when the file part has none.
std::string ReplaceExtension(const std::string &path, const char *ext);

// folder and name joined into out (260 bytes): kJoinOk, kJoinCut when cut to fit, kJoinInvalid for a null out.
int32_t CombinePathFile(char *out, const char *folder, const char *name);

// The .mid path of a .mif path into out (260 bytes).
void MifToMid(const char *mif, char *out);

// Folder and name parts of a path into 256-byte buffers (either may be null).
void SplitPathFile(const char *path, char *folder, char *name);

}  // namespace weq
