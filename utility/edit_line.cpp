// Appending a line to a multi-line edit control that keeps only its last lines.
#include <cstdlib>
#include <cstring>

#include "WEQ40.h"
#include "platform/ui.h"
#include "utility/export_guard.h"

namespace {

constexpr UINT kEmLineScroll = 0x00B6;  // EM_LINESCROLL: wparam columns, lparam lines
constexpr size_t kSpare = 64;

}  // namespace

extern "C" {

int32_t WEQ_AppendEditLine(HWND hEdit, const char *lpszLine, int32_t nMaxLine) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszLine == nullptr || !plat::IsWindow(hEdit)) return 0;
        const int length = plat::GetWindowTextLength(hEdit);
        const size_t text_len = length > 0 ? static_cast<size_t>(length) : 0;
        const size_t line_len = std::strlen(lpszLine);
        char *work = static_cast<char *>(std::calloc(text_len + line_len + kSpare, 1));
        if (work == nullptr) return 0;
        size_t used = 0;
        if (text_len > 0) {
            const int got = plat::GetWindowText(hEdit, work, static_cast<int>(text_len + 1));
            used = got > 0 ? static_cast<size_t>(got) : 0;
        }
        if (used > 0) {
            std::memcpy(work + used, "\r\n", 2);
            used += 2;
        }
        std::memcpy(work + used, lpszLine, line_len + 1);

        // n CR LF pairs make n + 1 lines; only once the pairs outnumber the maximum
        // do lines go from the front, down to the last maximum lines.
        int32_t pairs = 0;
        for (const char *p = work; (p = std::strstr(p, "\r\n")) != nullptr; p += 2) ++pairs;
        const char *keep = work;
        int32_t scroll = pairs;
        if (nMaxLine > 0 && nMaxLine < pairs) {
            for (int32_t drop = pairs + 1 - nMaxLine; drop > 0; --drop) keep = std::strstr(keep, "\r\n") + 2;
            scroll = nMaxLine;
        }
        plat::SetWindowText(hEdit, keep);
        plat::SendMessage(hEdit, kEmLineScroll, 0, scroll);
        std::free(work);
        return 1;
    });
}

}  // extern "C"
