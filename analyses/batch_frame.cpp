/*
 * Runs the shared frame of a batch analysis. BeginBatch erases old logs of the Velmoran subfolder
 * and shows the wait cursor. RunBatch then opens the modal progress dialog over the worker, with
 * the caller's block as its buffer. On a 0 result it logs the block's message, read within
 * kBatchMessageBytes, and shows it in an error box; otherwise it logs an optional success line.
 * Both paths end on the arrow cursor, so BeginBatch has to come first for the two cursors to pair.
 */
#include "analyses/batch_frame.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/logs.h"
#include "utility/progress.h"

namespace kvr::analyses {

namespace {

constexpr char kLogSub[] = "Velmoran";

void ShowCursor(uintptr_t id) { plat::SetCursor(plat::LoadCursor(nullptr, id)); }

}  // namespace

// A null value counts as on. Only an exact match of kNoColumn is off, so a trailing space or a
// cut-off text is still on.
bool ColumnSwitchOn(const char *value) { return value == nullptr || std::strcmp(value, kNoColumn) != 0; }

std::vector<int32_t> ColumnFields(int32_t first_field, std::initializer_list<bool> switches) {
    std::vector<int32_t> fields;
    int32_t next = first_field;
    // An off switch gives 0 without using up a number: first_field 2 with {on, off, on, on} gives
    // {2, 0, 3, 4}.
    for (const bool on : switches) fields.push_back(on ? next++ : 0);
    return fields;
}

void SetBatchMessage(char *message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, kBatchMessageBytes, format, args);
    va_end(args);
}

void BeginBatch() {
    weq::EraseLocalLog(kLogSub);
    ShowCursor(plat::IDC_WAIT);
}

int32_t RunBatch(HWND owner, const char *caption, WeqModalCallBack worker, void *block, const char *message,
                 const char *ok_line) {
    const int32_t result = weq::OpenModal(owner, caption, 1, worker, nullptr, static_cast<char *>(block));
    if (result == 0) {
        // The worker may have filled every byte: never read past the room.
        const std::string text(message, strnlen(message, kBatchMessageBytes));
        weq::SaveLocalLog(kLogSub, text.c_str());
        const std::string box_caption = std::string(caption) + "エラー";
        plat::MessageBox(owner, text.c_str(), box_caption.c_str(), plat::MB_OK | plat::MB_ICONHAND);
    } else if (ok_line != nullptr) {
        weq::SaveLocalLog(kLogSub, ok_line);
    }
    ShowCursor(plat::IDC_ARROW);
    return result;
}

}  // namespace kvr::analyses
