/*
 * Builds the path of each network and table file by joining a folder with a fixed file name. One
 * macro stamps out a function per file, and each writes into the caller's 260-byte buffer and
 * returns the join's result code. A separate routine inserts a suffix before a path's extension,
 * working on a bounded copy of the path. The empty-folder rule applies only when an output buffer
 * is given; a null out goes straight to CombinePathFile.
 */
#include "roadnet/file_names.h"

#include <string>

#include "formats/network_files.h"
#include "formats/work_files.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace kvr {

// No folder names no file: an empty one gives an empty path (which opens
// nothing), never the bare name in the process's current folder.
#define KVR_FILE_NAME(function, name)                                      \
    int32_t function(char *out, const char *folder) {                      \
        if (out != nullptr && (folder == nullptr || folder[0] == '\0')) { \
            out[0] = '\0';                                                 \
            return weq::kJoinInvalid;                                      \
        }                                                                  \
        return weq::CombinePathFile(out, folder, name);                    \
    }

// The first twenty definitions take named file-name constants and the last four take literal
// names, one exported function each.
KVR_FILE_NAME(FNAME_GetMapAttrFileName, kMapAttributeFile)
KVR_FILE_NAME(FNAME_GetMapCalcFileName, kMapCalcFile)
KVR_FILE_NAME(FNAME_GetMapDrawFileName, kMapDrawFile)
KVR_FILE_NAME(FNAME_GetMapLocFileName, kMapLocFile)
KVR_FILE_NAME(FNAME_GetMapRuleFileName, kMapRuleFile)
KVR_FILE_NAME(FNAME_GetRtWeightFileName, kRtWeightFile)
KVR_FILE_NAME(FNAME_GetLinkIdxFileName, kLinkIndexFile)
KVR_FILE_NAME(FNAME_GetLinkNameFileName, kLinkNameFile)
KVR_FILE_NAME(FNAME_GetLinkNodeFileName, kLinkNodeIndexFile)
KVR_FILE_NAME(FNAME_GetNodeAttrFileName, kNodeAttributeFile)
KVR_FILE_NAME(FNAME_GetNodeIdxFileName, kNodeIndexFile)
KVR_FILE_NAME(FNAME_GetNodeLinkFileName, kNodeLinkIndexFile)
KVR_FILE_NAME(FNAME_GetNodeNameFileName, kNodeNameFile)
KVR_FILE_NAME(FNAME_GetLinkDefFileName, kLinkDefFile)
KVR_FILE_NAME(FNAME_GetLNameStrFileName, kLinkNameStoreFile)
KVR_FILE_NAME(FNAME_GetLinkStrFileName, kLinkStoreFile)
KVR_FILE_NAME(FNAME_GetNNameStrFileName, kNodeNameStoreFile)
KVR_FILE_NAME(FNAME_GetNodeStrFileName, kNodeStoreFile)
KVR_FILE_NAME(FNAME_GetOneWayStFileName, kOneWayStoreFile)
KVR_FILE_NAME(FNAME_GetTrafRuleFileName, kRuleStoreFile)
KVR_FILE_NAME(FNAME_GetTimeDijFileName, "timedij.tbl")
KVR_FILE_NAME(FNAME_GetDistDijFileName, "distdij.tbl")
KVR_FILE_NAME(FNAME_GetTblInfoFileName, "tblinfo.dat")
KVR_FILE_NAME(FNAME_GetIntLocFileName, "intloc.idx")

#undef KVR_FILE_NAME

void FNAME_InsertSuffix(char *path, const char *suffix) {
    // A null path is left alone and nothing is written.
    if (path == nullptr) return;
    // At most 259 bytes of the path are taken.
    const std::string text(path, weq::FitLen(path, 259));
    const ptrdiff_t dot = weq::ExtensionDot(text.c_str());
    // A negative dot position means there is no extension, so the split falls at the end of the
    // path. For example, intloc with suffix _2 becomes intloc_2.
    const size_t split = dot < 0 ? text.size() : static_cast<size_t>(dot);
    // A null suffix inserts nothing, and the path is written back unchanged.
    const std::string joined = text.substr(0, split) + (suffix ? suffix : "") + text.substr(split);
    // The joined text is cut to fit 260 bytes, so a suffix that pushes the path past 259
    // characters loses its tail.
    weq::CopyCut(path, 260, joined.c_str());
}

}  // namespace kvr
