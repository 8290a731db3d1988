// The probe of the host library's test twin: built into a shared object with the
// host library's own components (its exports, state and toolkit copy), it reaches
// that copy's headless UI and file layer, which a test program loading the library
// cannot reach otherwise: the message boxes shown, and write faults.
#include <cstdint>
#include <cstdio>

#include "hostapi/range_lines.h"
#include "platform/file.h"
#include "platform/ui_driver.h"

#define PROBE_API extern "C" __attribute__((visibility("default")))

// Default answers, empty journals.
PROBE_API void probe_reset_ui() { plat::uitest::Reset(); }

PROBE_API int32_t probe_message_box_count() { return static_cast<int32_t>(plat::uitest::MessageBoxJournal().size()); }

// The index-th box since the reset: its caption and text (cut to the sizes) and
// style; 0 when there is no such box.
PROBE_API int32_t probe_message_box(int32_t index, char *caption, int32_t caption_size, char *text, int32_t text_size,
                                    uint32_t *style) {
    const auto boxes = plat::uitest::MessageBoxJournal();
    if (index < 0 || static_cast<size_t>(index) >= boxes.size()) return 0;
    const auto &box = boxes[static_cast<size_t>(index)];
    std::snprintf(caption, static_cast<size_t>(caption_size), "%s", box.caption.c_str());
    std::snprintf(text, static_cast<size_t>(text_size), "%s", box.text.c_str());
    *style = box.style;
    return 1;
}

// The `skip`+1-th write from now fails, and `count` - 1 after it.
PROBE_API void probe_inject_write_faults(uint32_t skip, uint32_t count) { plat::InjectWriteFaults(skip, count); }
PROBE_API int32_t probe_write_faults_pending() { return plat::WriteFaultsPending() ? 1 : 0; }
PROBE_API void probe_clear_write_faults() { plat::ClearWriteFaults(); }

// How the range check spreads its lines over workers: a piece per `piece_bytes`,
// at most `most_pieces`, and how many workers may start (negative: all); zeros
// and -1 give back the defaults.
PROBE_API void probe_range_pieces(uint32_t piece_bytes, int32_t most_pieces, int32_t starts) {
    kvr::host::SetPiecesForTest(piece_bytes, most_pieces, starts);
}
