// Creating the shape files of a network folder from one MIF file (MSR form) under
// the modeless progress dialog: the work of the administration entry.
#include <cstring>

#include "platform/ui.h"
#include "roadnet/shape_files.h"
#include "utility/page_alloc.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace kvr {

// Copies the network folder and the MIF path into zeroed buffers of kShapePathSize bytes. It
// builds the shape data from that one file, then sorts and finishes the index. Returns 1 only when
// both steps succeed, and 0 otherwise, including when a buffer cannot be allocated.
int32_t SHAPE_CreateShapeFilesInFolder(HWND owner, const char *network_folder, const char *mif_path) {
    weq::SetWaitCursor();
    auto *list = static_cast<char *>(weq::AllocMem(kShapePathSize));
    auto *folder = static_cast<char *>(weq::AllocMem(kShapePathSize));
    int32_t result = 0;
    if (list == nullptr || folder == nullptr) {
        SHAPE_ErrorMessage(nullptr, "Can't initialize the CS structure !", "Memory Error in KVR_ADMN_CreateShapeFiles",
                           0x10);
    } else {
        std::memset(list, 0, kShapePathSize);
        std::memset(folder, 0, kShapePathSize);
        // Copying at most size - 1 bytes into a zeroed buffer keeps the last byte as a terminator
        // when a path is too long.
        if (network_folder != nullptr) std::strncpy(folder, network_folder, kShapePathSize - 1);
        if (mif_path != nullptr) std::strncpy(list, mif_path, kShapePathSize - 1);
        ShapeCreateParams cs{14, 1, 0, list, folder, 1, 0.0f, 0.5f};
        weq::OpenProgress(owner, "Create the Shape Files", 1);
        weq::ProcessBar(0.0f);
        if (SHAPE_CreateShapeFileFromMif(&cs) == 1) {
            // After the MIF pass, the finish gets the second half of the bar: it starts at 0.5 and
            // spans 0.5.
            cs.progressBase = 0.5f;
            cs.progressSpan = 0.5f;
            // The finish runs only after a successful MIF pass, so result stays 0 when that pass
            // fails.
            result = SHAPE_FinishShapeIndex(&cs);
        }
        // The dialog is closed only while it is still open.
        if (weq::IsProgressOpen()) weq::CloseProgress();
    }
    if (list != nullptr) weq::FreeMem(list);
    if (folder != nullptr) weq::FreeMem(folder);
    // The arrow cursor replaces the wait cursor on every path, the allocation error included.
    plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
    return result;
}

}  // namespace kvr
