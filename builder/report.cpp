/*
 * Passes progress text and bar positions to the dialog table unless the build is silent. A zero
 * back from the dialog becomes the cancel result.
 */
#include "builder/report.h"

#include "builder/progress_dialog.h"

namespace kvr {

int SetProgressText(const char *text) {
    if (IsSilent()) return 1;
    return Dialog().message(text) != 0 ? 1 : 0;
}

int StepText(const char *text) {
    LogLine(text);
    return SetProgressText(text);
}

bool ProgressMark(float position) {
    if (IsSilent()) return true;
    return Dialog().process_bar(position) != 0;
}

}  // namespace kvr
