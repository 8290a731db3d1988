// A test-only shared object that carries its own copy of the utility toolkit under
// the profile of one deliverable (linked beside it), so that a test can load two
// copies into one process and see that each keeps its own behaviour and state.
#include <cstdint>

#include "utility/fields.h"
#include "utility/logs.h"
#include "utility/module_files.h"
#include "utility/profile.h"
#include "utility/known_folders.h"
#include "WEQ40.h"

#define PROBE_API extern "C" __attribute__((visibility("default")))

PROBE_API const char *probe_library_name() { return weq::CurrentProfile().name; }

PROBE_API void probe_my_ini_file(char *out) { weq::GetMyIniFile(out); }

// The local special folder with the create flag as given.
PROBE_API int probe_local_folder(const char *sub_folder, int create, char *out) {
    return weq::GetKvrSpecialFolder(weq::kFolderLocalAppData, sub_folder, out, create);
}

PROBE_API int probe_save_local_log(const char *sub_folder, const char *text) {
    return weq::SaveLocalLog(sub_folder, text, 0);
}

// The page allocator of this copy.
PROBE_API void *probe_alloc(uint64_t size) { return WEQ_AllocMem(size); }
PROBE_API uint64_t probe_mem_size(void *block) { return WEQ_MemSize(block); }
PROBE_API void *probe_realloc(void *block, uint64_t size) { return WEQ_ReAlloc(block, size); }
PROBE_API int probe_free(void *block) { return WEQ_FreeMem(block); }
