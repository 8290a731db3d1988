// The frame every batch analysis of the host library runs in: old Velmoran logs
// erased, the wait cursor, a zero-filled parameter block filled from the
// settings, the worker run under the modal progress dialog with the block as its
// buffer, and on failure the block's message in the Velmoran log and in an error
// box captioned with the dialog caption and "エラー"; the arrow cursor at the end.
// Also the column switches of the analyses' settings ("[なし]" is off).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "include/kvr_types.h"
#include "platform/win_types.h"

namespace kvr::analyses {

// Room of a parameter block's failure message.
inline constexpr size_t kBatchMessageBytes = 512;

// The value of a column key that switches its column off (code page 932).
inline constexpr char kNoColumn[] = "[なし]";

// A column key is on when its value is anything but exactly "[なし]".
bool ColumnSwitchOn(const char *value);

// Field numbers of switchable columns: the switched-on ones take consecutive
// numbers from `first_field` in the order given, the others 0.
std::vector<int32_t> ColumnFields(int32_t first_field, std::initializer_list<bool> switches);

// Formats a failure message into a block's 512-byte message, cut to it.
void SetBatchMessage(char *message, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Step one of a batch: erases the Velmoran logs dated more than 31 days back and
// shows the wait cursor.
void BeginBatch();

// The rest of a batch whose block is already filled: runs the worker under the
// modal progress dialog (with Cancel) with the block as its buffer. On 0 the
// message (at most 512 bytes are looked at) goes as a line to today's Velmoran
// log and into an error box owned by `owner`, captioned caption + "エラー"; on 1
// `ok_line`, when given, goes to the log. Shows the arrow cursor; the dialog's result.
int32_t RunBatch(HWND owner, const char *caption, WeqModalCallBack worker, void *block, const char *message,
                 const char *ok_line = nullptr);

// The whole frame over a block type with a 512-byte message member: begin, zero a
// block, fill it (`fill(block)`, which reads the settings), run.
template <class Block, class Fill>
int32_t RunBatchAnalysis(HWND owner, const char *caption, WeqModalCallBack worker,
                         char (Block::*message)[kBatchMessageBytes], Fill &&fill, const char *ok_line = nullptr) {
    static_assert(std::is_trivially_copyable_v<Block>, "a parameter block is plain bytes");
    BeginBatch();
    Block block;
    std::memset(static_cast<void *>(&block), 0, sizeof block);
    fill(block);
    return RunBatch(owner, caption, worker, &block, block.*message, ok_line);
}

}  // namespace kvr::analyses
