/*
 * Derives one attribute byte per node slot, eight per node, from nodelink.idx and linkname.dat,
 * then stores the block as the map attribute file. The entry point tries the in-memory variant
 * first, which reads both files whole. If that fails, the file variant reads one node record at a
 * time and fetches each link's name record on its own. When both variants fail, the block is
 * zeroed and nothing is written. Every variant ends with a stamped "returns OK/ERROR" log line. A
 * slot whose link falls outside the name file gets 0 without a read.
 */
#include "roadnet/calc_attribute_derivation.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "formats/network_files.h"
#include "platform/file.h"
#include "utility/file_io.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "utility/logs.h"

namespace kvr {
namespace {

// Log level 1; the write failure at the end logs at level 0.
void StampedLine(const char *text) { weq::SaveLocalLog(kLogSource, text, 1); }

// The format must take exactly one %s, which receives "OK" for a nonzero result and "ERROR" for 0.
void ReturnsLine(const char *format, int32_t result) {
    char line[128];
    std::snprintf(line, sizeof line, format, result ? "OK" : "ERROR");
    StampedLine(line);
}

// Sets the slot's byte from its link's road class; other classes leave it.
void ApplyClass(int16_t road_class, uint8_t *byte) {
    // Class 99 or above clears the byte, and classes 1 and 2 set it to highway. Any other class
    // (0, negatives, 3 to 98) leaves the byte as it was, which is 0 in a caller-zeroed block. For
    // example, classes {2,3,99,1,0,-1,150} give {1,0,0,1,0,0,0}.
    if (road_class >= 99)
        *byte = 0;
    else if (road_class == 1 || road_class == 2)
        *byte = road_flag::kHighway;
}

// The link count is whole LinkName records in the file, so a partial trailing record does not
// count. An unreadable size gives 0, which puts every link out of range. The result is clamped to
// INT32_MAX.
int32_t LinkCount(const char *linkname_path) {
    const int64_t size = weq::FileSize(linkname_path);
    if (size < 0) return 0;
    const int64_t count = size / static_cast<int64_t>(sizeof(LinkName));
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

}  // namespace

int32_t V21TO30_SUB_CreateCalcAttributeMem(const LibObject *lpDs, int32_t nodes, uint8_t *block) {
    char nodelink_path[260], linkname_path[260];
    FNAME_GetNodeLinkFileName(nodelink_path, lpDs->szWorkDir);
    FNAME_GetLinkNameFileName(linkname_path, lpDs->szWorkDir);
    const int32_t links = LinkCount(linkname_path);
    // A negative node count is sized as zero.
    const uint64_t nodelink_size = uint64_t{sizeof(NodeLinkIndex)} * static_cast<uint64_t>(nodes < 0 ? 0 : nodes);
    const uint64_t linkname_size = uint64_t{sizeof(LinkName)} * static_cast<uint64_t>(links);
    auto *node_links = static_cast<NodeLinkIndex *>(weq::AllocMem(nodelink_size));
    auto *names = static_cast<LinkName *>(weq::AllocMem(linkname_size));
    int32_t result = 0;
    // If either allocation fails, both counts are logged and 0 is returned; the block is not
    // touched.
    if (node_links == nullptr || names == nullptr) {
        char line[160];
        std::snprintf(line, sizeof line, "Can't allocate the memory for NodeLinkIndex and LinkName (node=%ld,link=%ld)",
                      static_cast<long>(nodes), static_cast<long>(links));
        StampedLine(line);
    } else if (!weq::ReadFileAt(nodelink_path, 0, node_links, nodelink_size)) {
        ADMN_SaveLogF(lpDs, "File Error in V21TO30_SUB_CreateCalcAttributeMem", "Can't read the NodeLinkIndex file (%s) !",
                      nodelink_path);
    } else if (!weq::ReadFileAt(linkname_path, 0, names, linkname_size)) {
        ADMN_SaveLogF(lpDs, "File Error in V21TO30_SUB_CreateCalcAttributeMem", "Can't read the LinkName file (%s) !",
                      linkname_path);
    } else {
        for (int32_t n = 0; n < nodes; ++n) {
            for (int s = 0; s < kSlotCount; ++s) {
                const int32_t link = node_links[n].link[s];
                // Node n's slot s is byte 8n+s of the block.
                uint8_t *byte = &block[size_t{8} * static_cast<size_t>(n) + static_cast<size_t>(s)];
                // Negative or out-of-range links, such as an empty slot, become 0 without a name
                // lookup.
                if (link < 0 || link >= links)
                    *byte = 0;
                else
                    ApplyClass(names[link].roadClass, byte);
            }
        }
        result = 1;
    }
    // Both buffers are freed on every path, including the failure paths.
    weq::FreeMem(node_links);
    weq::FreeMem(names);
    ReturnsLine("V21TO30_SUB_CreateCalcAttributeMem returns %s ", result);
    return result;
}

int32_t V21TO30_SUB_CreateCalcAttributeFile(const LibObject *lpDs, int32_t nodes, uint8_t *block) {
    static const char kCaption[] = "File Error in V21TO30_SUB_CreateCalcAttributeFile";
    char nodelink_path[260], linkname_path[260];
    FNAME_GetNodeLinkFileName(nodelink_path, lpDs->szWorkDir);
    FNAME_GetLinkNameFileName(linkname_path, lpDs->szWorkDir);
    // Release takes the handle out of the temporary File so it stays open until the CloseFile
    // below.
    HANDLE names = weq::File(linkname_path, weq::File::kReadRandom).Release();
    if (names == nullptr) {
        ADMN_SaveLogF(lpDs, kCaption, "Can't open the LinkName (%s) !", linkname_path);
        return 0;
    }
    HANDLE node_links = weq::File(nodelink_path, weq::File::kRead).Release();
    if (node_links == nullptr) {
        // The name file is closed before returning, so no handle is left open.
        weq::CloseFile(&names);
        ADMN_SaveLogF(lpDs, kCaption, "Can't open the NodeLinkIndex (%s) !", nodelink_path);
        return 0;
    }
    const int32_t links = LinkCount(linkname_path);
    int32_t result = 1;
    // The loop stops at the first failed read. Bytes already written for earlier nodes stay; the
    // entry point then zeroes the whole block.
    for (int32_t n = 0; n < nodes && result; ++n) {
        NodeLinkIndex record{};
        // A short read ends the derivation and logs the record number. For example, a nodelink.idx
        // cut to two records fails at rec=2.
        if (weq::ReadUpTo(node_links, &record, sizeof record) != sizeof record) {
            ADMN_SaveLogF(lpDs, kCaption, "Can't read the NodeLinkIndex file at rec=%d !", n);
            result = 0;
            break;
        }
        for (int s = 0; s < kSlotCount; ++s) {
            const int32_t link = record.link[s];
            uint8_t *byte = &block[size_t{8} * static_cast<size_t>(n) + static_cast<size_t>(s)];
            if (link < 0 || link >= links) {
                *byte = 0;
                continue;
            }
            LinkName name{};
            // One positioned read of the name file for each in-range link.
            if (!DDIJ_ReadLinkNameRecord(names, link, &name)) {
                ADMN_SaveLogF(lpDs, kCaption, "Can't read the LinkName file at rect=%ld !", static_cast<long>(link));
                result = 0;
                break;
            }
            ApplyClass(name.roadClass, byte);
        }
    }
    weq::CloseFile(&node_links);
    weq::CloseFile(&names);
    // Without nodes this variant logs no returns line.
    if (nodes >= 1) ReturnsLine("V21TO30_SUB_CreateCalcAttributeFile returns %s ", result);
    return result;
}

int32_t V21TO30_CreateCalcAttribute(const LibObject *lpDs, int32_t nodes, uint8_t *block) {
    // A null object or block, or a negative count, returns 0 before anything is logged.
    if (lpDs == nullptr || block == nullptr || nodes < 0) return 0;
    StampedLine("V21TO30 CreateCalcAttribute Start.");
    const uint64_t size = uint64_t{8} * static_cast<uint64_t>(nodes);
    // The file variant runs only when the in-memory one returns 0.
    if (!V21TO30_SUB_CreateCalcAttributeMem(lpDs, nodes, block) &&
        !V21TO30_SUB_CreateCalcAttributeFile(lpDs, nodes, block)) {
        // Zeroed so the caller never keeps the partial bytes a failed file variant leaves behind.
        std::memset(block, 0, size);
        ReturnsLine("V21TO30 V21TO30_CreateCalcAttribute returns %s ", 0);
        return 0;
    }
    char path[260];
    FNAME_GetMapAttrFileName(path, lpDs->szWorkDir);
    // With zero nodes the size is 0, and an empty file is still written.
    const int32_t result = weq::ReplaceFileAtomically(path, block, size) ? 1 : 0;
    if (!result) {
        // An old file would be read as the attributes of the next load.
        plat::DeleteFile(path);
        char line[400];
        std::snprintf(line, sizeof line, "Can't write the CalcAttribute file (%s) !", path);
        weq::SaveLocalLog(kLogSource, line, 0);
    }
    ReturnsLine("V21TO30 V21TO30_CreateCalcAttribute returns %s ", result);
    return result;
}

}  // namespace kvr
