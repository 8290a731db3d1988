// The node, link and network data steps of the compile, written once over record
// sources so that the memory method (records held in memory) and the file method
// (records read from the work files on demand) write byte-identical networks.
#pragma once

#include <cstdint>

#include "builder/code_index.h"
#include "formats/work_files.h"
#include "builder/work_io.h"
#include "kvr_types.h"

namespace kvr {

// The live road points in internal node order.
class NodeRecords {
public:
    virtual ~NodeRecords() = default;
    virtual int64_t Count() const = 0;
    // Record i; the pointer stays valid until the next call. nullptr on failure.
    virtual const NodeStore *Get(int64_t i) = 0;
    // Replaces record i (dummy links entered into its slots).
    virtual bool Put(int64_t i, const NodeStore &record) = 0;
};

// The live road sections in internal link order, dummy links last.
class LinkRecords {
public:
    virtual ~LinkRecords() = default;
    virtual int64_t Count() const = 0;
    virtual const LinkStore *Get(int64_t i) = 0;
};

// The texts that tell the methods apart in the dialog and the log: 'M' or 'F'.
struct CompileMethod {
    char letter;
};
inline constexpr CompileMethod kMemoryMethod = {'M'};
inline constexpr CompileMethod kFileMethod = {'F'};

// Steps both methods take before their node and link data: a network needs two
// road points at least and one live road section (dummy links count), with a
// "データエラー" report otherwise: a network without links would not load. Each Common Index
// has room for its records and two more ("Memory Error" report naming the index
// otherwise). False after reporting.
bool EnoughNodesForNetwork(int64_t nodes);
bool EnoughLinksForNetwork(int64_t links);
bool AllocateNodeIndex(int64_t nodes, PageArray<CommonIndex> *index);
bool AllocateLinkIndex(int64_t links, PageArray<CommonIndex> *index);

// maploc.dat, nodename.dat, maprule.dat and nodeattr.dat; fills and sorts the node
// Common Index.
int CreateNodeData(HWND owner, NodeRecords &nodes, CommonIndex *node_index, const char *ini, CompileMethod method);

// linkname.dat with the RoadFlag bytes; fills and sorts the link Common Index.
int CreateLinkData(HWND owner, LinkRecords &links, CommonIndex *link_index, const char *ini, CompileMethod method);

// Enters each dummy link into the slots of its end points that lack it.
int CheckDummyLinkNodes(HWND owner, NodeRecords &nodes, const CommonIndex *node_index, LinkRecords &links,
                        const char *ini, CompileMethod method);

// mapcalc.dat, node.idx, nodelink.idx, link.idx, linknode.idx and mapdraw.dat.
int CreateNetworkData(HWND owner, NodeRecords &nodes, CommonIndex *node_index, LinkRecords &links,
                      CommonIndex *link_index, const char *ini, CompileMethod method);

// The slots of one node from the link codes of its road point: filled by the slot
// rule and packed from slot 0. `find_link` gives the internal link of a code or -1.
// False (with `bad_slots` set) when a slot's link does not end at the node.
struct SlotResult {
    CalcNode calc;
    NodeLinkIndex links;
    uint8_t bad_slots;  // bit s: slot s named a link that does not end at the node
};
template <class FindLink, class LinkEnds>
bool FillSlots(int32_t node, const NodeStore &point, FindLink find_link, LinkEnds link_ends, SlotResult *out);

}  // namespace kvr

#include "builder/compile_slots.inl"
