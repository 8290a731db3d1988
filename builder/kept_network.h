// The network a build is about to replace, kept aside until the build is over.
//
// Before a run starts, the files it writes are moved to `<file><suffix>` in the
// same folder. Nothing is deleted before that: when a file cannot be moved aside
// (or a read-only attribute cannot be cleared, or a name is a folder) the run is
// refused with its report (a message box under the dialog, a log line when
// silent), the files already moved come back and every attribute is as it was.
//
// When the run fails or is cancelled, whatever it wrote under the real names is
// removed and the files it moved aside come back, byte for byte and with their
// read-only attribute; a failed run that calls LeaveAside instead keeps its
// other outputs and leaves every copy aside. When it succeeds, every copy it kept
// is removed, also of a file it did not write again (an old table never outlives
// its network), except the copies found at the start by a Path One alone
// (FoundCopies::kLeave), which stay for the run to come.
//
// A kept copy that is already there when a run starts was left by a run that
// was killed, or by a full build that failed once its Path One had succeeded
// (the folder is then left for Path Two to resume). It is the last network known
// good: nothing deletes it until a run that builds a network succeeds, and a run
// that fails leaves it where it is. A file under the real name beside it is the
// output of that unfinished run and is removed before the run starts.
#pragma once

#include <string>
#include <vector>

#include "kvr_types.h"

namespace kvr {

// The network files that Path Two writes, and those that Path One writes (the
// road definition and the link shapes; its work files have their own rules).
const std::vector<const char *> &PathTwoOutputs();
const std::vector<const char *> &PathOneOutputs();

// Kept files of a build are named `<file>.~kept`; a pass that rewrites tables of a
// network (run alone or inside a build that keeps the network already) keeps its
// own under `<file>.~pass`, so the two never meet.
inline constexpr char kKeptSuffix[] = ".~kept";
inline constexpr char kPassSuffix[] = ".~pass";

// What a success does with the kept copies found at the start.
enum class FoundCopies {
    kSettle,  // a run that builds a network: they are removed
    kLeave,   // Path One alone: they stay, for the Path Two or full build to come
};

class KeptNetwork {
public:
    // `names`: the files the run writes. `also`: more files of the same network
    // whose found kept copies a successful run removes (their real names are not
    // touched). Reports go to `owner`.
    KeptNetwork(HWND owner, const std::string &folder, const std::vector<const char *> &names,
                const char *suffix = kKeptSuffix, FoundCopies found = FoundCopies::kSettle,
                const std::vector<const char *> &also = {});
    ~KeptNetwork();  // a run that did not call Succeeded or LeaveAside gets the old files back
    KeptNetwork(const KeptNetwork &) = delete;
    KeptNetwork &operator=(const KeptNetwork &) = delete;

    // False when the run was refused (reported, and the folder is as it was).
    bool Ready() const { return ready_; }
    void Succeeded() { end_ = End::kSucceeded; }
    // A failed run that leaves its other outputs in place and every kept copy
    // aside (each named in a log line); only the files of `remove` it wrote go.
    void LeaveAside(const std::vector<const char *> &remove);

    // The temporary name of a kept file.
    std::string KeptName(const std::string &path) const { return path + suffix_; }

private:
    struct Entry {
        std::string name;
        std::string path;
        bool own = true;             // written by the run (else only its found copy counts)
        bool found = false;          // a kept copy was there at the start
        bool moved = false;          // moved aside by this run
        bool real_read_only = false; // attribute cleared at the start, to set again
        bool kept_read_only = false;
    };
    enum class End { kFailed, kSucceeded, kLeftAside };

    bool Prepare(HWND owner);
    void Refuse(HWND owner, const char *format, const std::string &path);
    void MoveBack(Entry &e);
    void RestoreKeptAttribute(Entry &e);
    void RemoveKept(Entry &e);

    std::string suffix_;
    FoundCopies found_rule_;
    std::vector<Entry> entries_;
    std::vector<std::string> leave_removes_;
    bool ready_ = false;
    End end_ = End::kFailed;
};

}  // namespace kvr
