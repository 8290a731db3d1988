#include "builder/kept_network.h"

#include "builder/report.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "platform/file.h"
#include "utility/paths.h"

namespace kvr {
namespace {

bool Exists(const std::string &path) { return plat::GetFileAttributes(path.c_str()) != plat::INVALID_FILE_ATTRIBUTES; }

}  // namespace

const std::vector<const char *> &PathTwoOutputs() {
    static const std::vector<const char *> names = {
        kMapCalcFile,       kMapLocFile,       kNodeIndexFile, kNodeLinkIndexFile, kNodeNameFile,
        kNodeAttributeFile, kMapAttributeFile, kMapRuleFile,   kRtWeightFile,      kLinkIndexFile,
        kLinkNodeIndexFile, kMapDrawFile,      kLinkNameFile};
    return names;
}

const std::vector<const char *> &PathOneOutputs() {
    static const std::vector<const char *> names = {kLinkDefFile, kShapeIndexFile, kShapeDataFile, kShapeInfoFile};
    return names;
}

KeptNetwork::KeptNetwork(const std::string &folder, const std::vector<const char *> &names, const char *suffix)
    : suffix_(suffix) {
    for (const char *name : names) {
        paths_.push_back(weq::JoinPath(folder, name));
        kept_.push_back(false);
    }
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (!Exists(paths_[i])) continue;
        const std::string kept = KeptName(paths_[i]);
        // A kept file left by a build that was killed is the last good copy of
        // that file only if the real name is gone; with both present it is stale.
        plat::DeleteFile(kept.c_str());
        if (!plat::MoveFile(paths_[i].c_str(), kept.c_str())) {
            LogFormat(true, "Can't keep %s aside for the build !", paths_[i].c_str());
            ready_ = false;
            PutBack(false);
            return;
        }
        kept_[i] = true;
    }
}

KeptNetwork::~KeptNetwork() {
    if (ready_) PutBack(succeeded_);
}

void KeptNetwork::PutBack(bool keep_new_files) {
    for (size_t i = 0; i < paths_.size(); ++i) {
        const std::string kept = KeptName(paths_[i]);
        if (keep_new_files && Exists(paths_[i])) {
            if (kept_[i]) plat::DeleteFile(kept.c_str());
            continue;
        }
        if (!keep_new_files) plat::DeleteFile(paths_[i].c_str());
        if (kept_[i]) plat::MoveFileEx(kept.c_str(), paths_[i].c_str(), plat::MOVEFILE_REPLACE_EXISTING);
        kept_[i] = false;
    }
}

}  // namespace kvr
