// The link shapes of a KVR build: the [LINK] MIF files' line objects, or the
// [LINKSHAPE] text files, through the shape creators into the network folder.
#include <cstring>
#include <vector>

#include "builder/path_one_kvr.h"
#include "builder/path_one_kvr_common.h"
#include "builder/progress_dialog.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "platform/ui_dialogs.h"
#include "roadnet/shape_files.h"

namespace kvr {
namespace {

// The creators report to the builder's own dialog, which is open unless silent.
int32_t BuilderDialogOpen() { return IsSilent() ? 0 : 1; }
int32_t BuilderMessage(const char *text) { return Dialog().message(text); }
int32_t BuilderBar(float position) { return Dialog().process_bar(position); }
// The creators log their reports themselves: only the box is shown here.
int32_t BuilderBox(HWND owner, const char *text, const char *caption, uint32_t style) {
    return plat::MessageBox(owner, text, caption, style);
}
const ShapeUiCalls kBuilderUi = {BuilderDialogOpen, BuilderMessage, BuilderBar, BuilderBox};

}  // namespace

int RunShapeCreator(const std::vector<std::string> &files, int32_t (*creator)(ShapeCreateParams *), int32_t cl,
                    float start, float span, const char *ini) {
    std::vector<char> list(files.size() * kShapePathSize, '\0');
    std::vector<char> folder(kShapePathSize, '\0');
    for (size_t i = 0; i < files.size(); ++i)
        std::memcpy(&list[i * kShapePathSize], files[i].data(), std::min(files[i].size(), kShapePathSize - 1));
    const std::string network = GetCalcMapDir(ini);
    std::memcpy(folder.data(), network.data(), std::min(network.size(), kShapePathSize - 1));

    const int32_t count = static_cast<int32_t>(files.size());
    ShapeCreateParams cs{cl, count, 0, list.data(), folder.data(), IsSilent() ? 0 : 1, start, span};
    const ShapeUiCalls *before = SetShapeUiCalls(&kBuilderUi);
    int32_t ok = 1;
    for (int32_t i = 0; ok && i < count; ++i) {
        cs.currentFile = i;
        cs.progressBase = start + static_cast<float>(i) * (span - 0.01f) / static_cast<float>(count);
        cs.progressSpan = (span - 0.01f) / static_cast<float>(count);
        ok = creator(&cs);
    }
    if (ok) {
        cs.progressBase = start + span - 0.01f;
        cs.progressSpan = 0.01f;
        ok = SHAPE_FinishShapeIndex(&cs);
    }
    SetShapeUiCalls(before);
    return ok ? 1 : 0;
}

int CreateShape(HWND, float start, float span, const char *ini) {
    if (!StepText("Setting Link Shape...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const bool from_mif = SettingInt(ini, "LINK", "MIF", 0) != 0;
    const std::vector<std::string> files = SourcePaths(ini, from_mif ? "LINK" : "LINKSHAPE");
    if (files.empty()) return 1;
    return RunShapeCreator(files, from_mif ? SHAPE_CreateShapeFileFromKvrMif : SHAPE_CreateShapeFileFromKvrText, cl,
                           start, span, ini);
}

}  // namespace kvr
