// The network a build is about to replace, kept aside until the build is over.
// The files the build writes are moved to temporary names in the same folder
// before it starts; when it fails or is cancelled, whatever it wrote under those
// names is removed and the kept files come back, byte for byte, so the folder is
// as it was. When it succeeds the kept files are removed, except those the build
// did not write again, which come back as they were.
#pragma once

#include <string>
#include <vector>

namespace kvr {

// The network files that Path Two writes, and those that Path One writes (the
// road definition and the link shapes; its work files have their own rules).
const std::vector<const char *> &PathTwoOutputs();
const std::vector<const char *> &PathOneOutputs();

class KeptNetwork {
public:
    // Kept files of a build are named `<file>.~kept`; a pass that rewrites tables
    // of a network (run alone or inside a build that keeps the network already)
    // keeps its own under `<file>.~pass`, so the two never meet.
    static constexpr char kBuildSuffix[] = ".~kept";
    static constexpr char kPassSuffix[] = ".~pass";

    KeptNetwork(const std::string &folder, const std::vector<const char *> &names,
                const char *suffix = kBuildSuffix);
    ~KeptNetwork();  // a build that did not call Succeeded gets the old files back
    KeptNetwork(const KeptNetwork &) = delete;
    KeptNetwork &operator=(const KeptNetwork &) = delete;

    // False when a file could not be moved aside (then everything is back and
    // a line is logged): the build must not run.
    bool Ready() const { return ready_; }
    void Succeeded() { succeeded_ = true; }

    // The temporary name of a kept file.
    std::string KeptName(const std::string &path) const { return path + suffix_; }

private:
    void PutBack(bool keep_new_files);

    std::string suffix_;
    std::vector<std::string> paths_;  // every output of the build
    std::vector<bool> kept_;          // moved aside
    bool ready_ = true;
    bool succeeded_ = false;
};

}  // namespace kvr
