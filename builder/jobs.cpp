#include "builder/jobs.h"

#include <cstdint>
#include <string>
#include <vector>

#include "builder/compile.h"
#include "builder/kept_network.h"
#include "builder/later_steps.h"
#include "builder/progress_dialog.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "formats/work_files.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "utility/logs.h"
#include "utility/module_instance.h"

namespace kvr {
namespace {

int32_t ModeOf(void *data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

// Every job refuses a missing settings path at once: no folder, no settings.
bool HaveSettings(HWND window, const char *ini) {
    if (ini != nullptr) return true;
    ReportError(window, "No build settings file is given !", "Parameter Error");
    return false;
}

void DeleteWorkFiles(const char *ini) {
    for (const char *name :
         {kNodeStoreFile, kLinkStoreFile, kNodeNameStoreFile, kLinkNameStoreFile, kRuleStoreFile, kOneWayStoreFile})
        plat::DeleteFile(NetworkFile(ini, name).c_str());
}

int32_t RunJob(WeqModalCallBack job, HWND owner, int32_t mode, const char *ini) {
    return job(owner, reinterpret_cast<void *>(static_cast<intptr_t>(mode)), const_cast<char *>(ini));
}

int32_t RunUnderDialog(WeqModalCallBack job, HWND owner, int32_t mode, const char *ini) {
    const DialogCalls &dialog = Dialog();
    dialog.enable_windows(owner, 0);
    int32_t result = dialog.open_modal(owner, kBuilderCaption, 1, job,
                                       reinterpret_cast<void *>(static_cast<intptr_t>(mode)), const_cast<char *>(ini));
    dialog.enable_windows(owner, 1);
    return result;
}

// The steps of Path Two, after its start line; true when all succeeded.
bool PathTwoSteps(HWND window, char *ini) {
    bool ok = true;
    auto mark = [&ok](float f) {
        if (!ProgressMark(f)) ok = false;
    };
    mark(0.3f);
    if (ok) ok = CompileRoadNetworks(window, ini) != 0;
    mark(0.8f);
    if (ok) ok = FinishNodeAttribute(nullptr, ini) != 0;
    mark(0.825f);
    if (ok) ok = FinishNodeName(nullptr, ini) != 0;
    mark(0.85f);
    if (ok) ok = FinishLinkName(nullptr, ini) != 0;
    mark(0.9f);
    if (ok) {
        ok = AddTrafficRules(window, ini) != 0;
        if (ok && SettingInt(ini, "TUKOUJ", "NOTADDONEWAY", 0) == 0)
            ok = AddOneWayInfo(window, 0, GetCalcMapDir(ini).c_str()) != 0;
    }
    if (ok) {
        if (!SetProgressText("Creating Right Turn Weight...")) {
            ProgressMark(0.95f);
            return false;
        }
        ok = CreateRightTurnWeight(window, ini) != 0;
    }
    mark(0.95f);
    return ok;
}

}  // namespace

// The log lines that start each path (Path One by source format: KVR, MSR).
constexpr const char *kPathOneStart[2] = {"Path One Start (KVR format) ", "Path One Start (MSR format) "};
constexpr char kPathTwoStart[] = "Path Two Start. ";

// A network whose finishing failed must not pass for a complete one: whatever
// Path Two wrote goes when it fails, and the network it replaces comes back (or,
// left aside by a full build whose Path Two failed, stays aside: Path Two then
// settles it). Path One's own outputs found that way go with it.
int32_t PathTwoJob(HWND window, void *, char *ini) {
    LogLine(kPathTwoStart);
    if (!HaveSettings(window, ini)) return 0;
    KeptNetwork kept(window, GetCalcMapDir(ini), PathTwoOutputs(), kKeptSuffix, FoundCopies::kSettle,
                     PathOneOutputs());
    if (!kept.Ready()) return 0;
    const bool ok = PathTwoSteps(window, ini);
    if (ok) kept.Succeeded();
    return ok ? 1 : 0;
}

namespace {

// Path One alone builds no network: a network left aside stays aside.
int32_t PathOneAlone(HWND window, char *ini, int (*steps)(HWND, const char *)) {
    if (!HaveSettings(window, ini)) return 0;
    KeptNetwork kept(window, GetCalcMapDir(ini), PathOneOutputs(), kKeptSuffix, FoundCopies::kLeave);
    if (!kept.Ready()) return 0;
    const int32_t result = steps(window, ini);
    if (result != 0) kept.Succeeded();
    return result;
}

}  // namespace

int32_t PathOneKvrJob(HWND window, void *, char *ini) {
    LogLine(kPathOneStart[0]);
    return PathOneAlone(window, ini, RunPathOneKvr);
}

int32_t PathOneMsrJob(HWND window, void *, char *ini) {
    LogLine(kPathOneStart[1]);
    return PathOneAlone(window, ini, RunPathOneMsr);
}

int32_t BuildRoadNetworksJob(HWND window, void *mode, char *ini) {
    weq::WeqEraseLogFiles(weq::GetModuleInstance(), weq::kLogLocal, kBuilderLogFolder);
    LogLine("Building Road Networks Start. ");
    bool ok = HaveSettings(window, ini);
    if (!ProgressMark(0.0f)) ok = false;
    std::string folder = ok ? GetCalcMapDir(ini) : std::string();
    // The whole network, both paths' files, is kept aside for the whole build.
    std::vector<const char *> outputs = PathOneOutputs();
    outputs.insert(outputs.end(), PathTwoOutputs().begin(), PathTwoOutputs().end());
    KeptNetwork kept(window, folder, ok ? outputs : std::vector<const char *>{});
    if (!kept.Ready()) ok = false;
    bool path_one_done = false;
    if (ok) {
        const bool msr = ModeOf(mode) == 1;
        LogLine(kPathOneStart[msr ? 1 : 0]);
        ok = (msr ? RunPathOneMsr(window, ini) : RunPathOneKvr(window, ini)) != 0;
        path_one_done = ok;
    }
    if (!ProgressMark(0.3f)) ok = false;
    if (ok) {
        LogLine(kPathTwoStart);
        ok = PathTwoSteps(window, ini);
    }
    if (ok) {
        if (!SetProgressText("Setting IC Flags...")) {
            ok = false;
        } else {
            if (!ProgressMark(0.95f)) ok = false;
            // A failed marking leaves the build's result as it is.
            if (ok && IsPayDataExist(folder.c_str())) SetLinkICFlag(folder.c_str());
        }
    }
    if (!ProgressMark(1.0f)) ok = false;
    if (ok) {
        kept.Succeeded();
        if (SettingInt(ini, "SYSTEM", "DEBUG", 0) == 0) DeleteWorkFiles(ini);
        LogLine("End OK.");
        return 1;
    }
    // Once Path One has made the work files and its own outputs, they stay for
    // Path Two to run again; the old network stays aside until a build succeeds.
    if (path_one_done) kept.LeaveAside(PathTwoOutputs());
    LogLine("End Error.");
    return 0;
}

int32_t RunBuildEntry(BuildEntry entry, HWND owner, const char *ini) {
    WeqModalCallBack job = nullptr;
    int32_t mode = 0;
    switch (entry) {
    case BuildEntry::kFullMsr:
        job = BuildRoadNetworksJob;
        mode = 1;
        break;
    case BuildEntry::kFullByFormat:
        job = BuildRoadNetworksJob;
        mode = GetSourceFormat(ini);
        break;
    case BuildEntry::kPathTwo:
        job = PathTwoJob;
        break;
    case BuildEntry::kPathOneKvr:
        job = PathOneKvrJob;
        break;
    case BuildEntry::kPathOneMsr:
        job = PathOneMsrJob;
        break;
    }
    const bool full = entry == BuildEntry::kFullMsr || entry == BuildEntry::kFullByFormat;
    if (owner == nullptr || (full && !plat::IsWindow(owner))) owner = plat::GetForegroundWindow();

    // The Path One entries always show the dialog and leave the silent state alone.
    if (entry == BuildEntry::kPathOneKvr || entry == BuildEntry::kPathOneMsr)
        return RunUnderDialog(job, owner, mode, ini);

    if (ini != nullptr) {
        bool silent = SettingInt(ini, "SYSTEM", "SILENTMODE", 0) == 1;
        SetSilent(silent);
        if (silent) return RunJob(job, owner, mode, ini);
    } else if (IsSilent()) {
        return RunJob(job, owner, mode, ini);
    }
    return RunUnderDialog(job, owner, mode, ini);
}

}  // namespace kvr
