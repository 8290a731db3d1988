// Creating and deleting library objects, and sharing one loaded network among
// several objects (attach, copy, detach). The exports check the pointers they
// are given against the live objects; these functions trust theirs.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// A new empty object with its two temporary files, registered as live; null
// when its block cannot be had.
LibObject *CreateLibObject();
// Makes an empty object, registered as live, in place in a zero-filled block of
// the caller's, without temporary files and without erasing old logs: the
// entries of the several-networks array, made in one block, which only load a
// network for the default object to copy and never write a file of their own.
void InitEntryLibObject(LibObject *lpDs);
// Releases the object's network, route page, route detail and table state,
// deletes its temporary files and frees it.
void DeleteLibObject(LibObject *lpDs);
// The same without freeing the object's block (an entry made in place).
void ReleaseLibObject(LibObject *lpDs);

// The object (not the source itself) gives up its own network and uses the
// loaded source's arrays read-only, with its own route buffers and kept-open
// handles. Its own table state is closed first and the source's is not taken
// over. 1/0; after a 0 the object is empty.
int32_t AttachRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs);
// Attach, then private copies of lpCalcNode, lpReverseCalcNode and lpLinkNodeIndex.
int32_t CopyRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs);
// 1 when nothing is loaded or the attachment ended (the table state the object
// opened meanwhile closed with it); 0 for an object that loaded its own network.
int32_t DetachRoadNetwork(LibObject *lpDs);
// Detaches as above and frees the private copies (also those left by an earlier
// detach).
int32_t FreeCopiedNetwork(LibObject *lpDs);

}  // namespace kvr
