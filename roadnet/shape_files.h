// Link shapes: the polyline of each road section, kept beside a calculation
// network in three files of its folder (records and names: formats/shape_files.h).
// The creators fill them from MapInfo MIF/MID files or from the KVR shape text
// format; the shape state of a loaded network looks links up in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/shape_files.h"
#include "kvr_types.h"

struct LibObject;

namespace kvr {

inline constexpr size_t kShapePathSize = 260;

// Parameters of one creator call and of SHAPE_FinishShapeIndex.
struct ShapeCreateParams {
    int32_t codeLength;   // 14 or 18; 0 is taken as 14
    int32_t fileCount;
    int32_t currentFile;  // 0 creates the output files anew, others append
    char *fileList;       // fileCount entries of kShapePathSize bytes
    char *outputFolder;   // kShapePathSize bytes: the network folder
    int32_t uiFlag;       // 1: progress on an open dialog and message boxes
    float progressBase;
    float progressSpan;
};

// The shape files of a loaded network. All zero: no shapes open.
struct ShapeState {
    int32_t indexCount;
    int32_t indexSorted;  // 1: the index codes were found ascending when opened (0: not known)
    ShapeIndex *index;
    int32_t pointCount;
    int32_t shared;      // 1: the arrays are another state's (attached), never freed here
    ShapePoint *points;  // null when the points are read from the file
    HANDLE file;         // shapedat.dat kept open; null when the points are in memory
};
static_assert(sizeof(ShapeState) == 40 && offsetof(ShapeState, indexSorted) == 4 && offsetof(ShapeState, index) == 8 && offsetof(ShapeState, pointCount) == 16 &&
              offsetof(ShapeState, points) == 24 && offsetof(ShapeState, file) == 32);

// The progress dialog and message boxes the creators report to. The toolkit's by
// default; the network builder puts its own dialog in.
struct ShapeUiCalls {
    int32_t (*is_open)();
    int32_t (*message)(const char *text);  // 0 once Cancel was pressed
    int32_t (*bar)(float position);        // 0 once Cancel was pressed
    int32_t (*message_box)(HWND owner, const char *text, const char *caption, uint32_t style);
};
// Sets the calls (nullptr: the toolkit's) and returns the ones in force before.
const ShapeUiCalls *SetShapeUiCalls(const ShapeUiCalls *calls);

// Creators: 1 done, 0 failed or cancelled.
int32_t SHAPE_CreateShapeFileFromMif(ShapeCreateParams *cs);     // MSR form: prefecture and id in the MID
int32_t SHAPE_CreateShapeFileFromKvrMif(ShapeCreateParams *cs);  // code in the first MID field
int32_t SHAPE_CreateShapeFileFromKvrText(ShapeCreateParams *cs);
int32_t SHAPE_FinishShapeIndex(ShapeCreateParams *cs);

// 1 when the three files can all be opened for reading in the folder.
int32_t SHAPE_IsShapeFilesExist(const char *folder);

int32_t SHAPE_OpenShape(ShapeState *state, const char *folder, int32_t points_in_memory);
int32_t SHAPE_AttachShape(ShapeState *state, const ShapeState *source, const char *folder);
int32_t SHAPE_CloseShape(ShapeState *state);

// Copies at most `max_points` points of the link; the number copied, -1 when the
// link has no shape (or its index record does not fit the shape file).
int32_t SHAPE_GetLinkShape(double code, int32_t max_points, ShapePoint *out, const ShapeState *state);

// SHAPE_GetLinkShape of each of `count` codes, with the reads from the shape data
// file made together: result[i] is what it returns for codes[i], the points being
// at points[begin[i]]. False when the memory for it could not be had (nothing is
// then read).
struct ShapeBatch {
    std::vector<ShapePoint> points;
    std::vector<size_t> begin;
    std::vector<int32_t> result;
};
bool SHAPE_GetLinkShapes(const double *codes, size_t count, int32_t max_points, const ShapeState *state,
                         ShapeBatch *out);

// Reverses the points when the last one is strictly nearer to (x, y) in degrees.
void SHAPE_OrientShape(double x, double y, int32_t count, ShapePoint *points);

// Logs "YYYYMMDD hh:mm:ss [place] text" to the daily log of KvrLib and, when the
// parameters ask for it, shows a task-modal box. Returns 0.
int32_t SHAPE_ErrorMessage(const ShapeCreateParams *cs, const char *text, const char *place, uint32_t style);

// The shape files of the folder made anew from one MIF file in MSR form (14-digit
// codes) under the modeless progress dialog with the caption "Create the Shape
// Files": the work of KVR_ADMN_CreateShapeFiles for its object's folder. 1 / 0.
int32_t SHAPE_CreateShapeFilesInFolder(HWND owner, const char *network_folder, const char *mif_path);

// Route detail: the points of the object's last route along the link shapes.
// The route's links and the node positions come from the library's route
// functions through these calls (set by the library; none set: the route list
// fails). route_links fills at most *count codes of the first page and writes
// the number into *count; it returns 0 complete, 1 more, 2 failure.
struct RouteDetailCalls {
    int32_t (*route_links)(LibObject *object, double origin, double destination, int32_t *count, double *codes,
                           int32_t traffic_rules);
    int32_t (*node_position)(LibObject *object, double code, double *x, double *y);  // degrees; 1 / 0
};
const RouteDetailCalls *SetRouteDetailCalls(const RouteDetailCalls *calls);

// Route lists and the route detail read the links ahead together; for tests,
// false makes them look each link up alone. Returns the setting before.
bool SetRouteReadAheadForTest(bool enabled);
bool RouteReadAhead();

// Flags: 0x100 the route is a traffic-rule route.
int32_t SHAPE_CountCalcRouteDetail(LibObject *object, double origin, double destination, int32_t flags);
// Pages of (X, Y) degree pairs: *count is the capacity in points on entry and the
// points written on return. 0 complete, 1 more to come (call again with the
// continue flag set), 2 failure (also a link with more points than the capacity).
int32_t SHAPE_GetCalcRouteDetail(LibObject *object, double origin, double destination, int32_t *count, double *out,
                                 int32_t continue_flag, int32_t flags);

// The shape state of a library object (lpShape). Open: the object's network
// folder; a state is made when missing. Attach: shares the source object's arrays
// and opens its own handle. Close frees the state. All 1/0 except Close (0).
int32_t SHAPE_OpenObjectShape(LibObject *object, int32_t points_in_memory);
int32_t SHAPE_AttachObjectShape(LibObject *object, const LibObject *source);
int32_t SHAPE_CloseObjectShape(LibObject *object);

}  // namespace kvr
