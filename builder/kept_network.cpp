#include "builder/kept_network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "builder/report.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "platform/file.h"
#include "utility/paths.h"

namespace kvr {
namespace {

DWORD Attributes(const std::string &path) { return plat::GetFileAttributes(path.c_str()); }
// GetFileAttributes answers INVALID_FILE_ATTRIBUTES for a missing name, so a missing file is
// neither a folder nor read-only below.
bool Present(DWORD attributes) { return attributes != plat::INVALID_FILE_ATTRIBUTES; }
bool IsFolder(DWORD attributes) { return Present(attributes) && (attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReadOnly(DWORD attributes) { return Present(attributes) && (attributes & plat::FILE_ATTRIBUTE_READONLY) != 0; }

// Succeeds only if the call worked and a fresh look finds the read-only bit gone.
bool MakeWritable(const std::string &path) {
    return plat::SetFileAttributes(path.c_str(), plat::FILE_ATTRIBUTE_NORMAL) != 0 &&
           !IsReadOnly(Attributes(path));
}

// A failure is only logged; the run's result does not depend on it.
void MakeReadOnly(const std::string &path) {
    if (!plat::SetFileAttributes(path.c_str(), plat::FILE_ATTRIBUTE_READONLY))
        LogFormat(true, "Can't set the read-only attribute of %s again !", path.c_str());
}

// Removes a file that is there; a failure is logged (and the file stays).
void Remove(const std::string &path) {
    // Skips a missing file without a log line, so cleanup can pass names the run never wrote.
    if (!Present(Attributes(path))) return;
    if (!plat::DeleteFile(path.c_str())) LogFormat(true, "Can't remove %s !", path.c_str());
}

}  // namespace

// A function-local static built once. BuildRoadNetworksJob calls this twice for begin() and end(),
// which is valid only because both calls return the same vector.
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

KeptNetwork::KeptNetwork(HWND owner, const std::string &folder, const std::vector<const char *> &names,
                         const char *suffix, FoundCopies found, const std::vector<const char *> &also)
    : suffix_(suffix), found_rule_(found) {
    // Entries of `names` come first and are owned; those of `also` follow with own false, so only
    // their kept copies are ever touched.
    for (const char *name : names) entries_.push_back(Entry{name, weq::JoinPath(folder, name)});
    for (const char *name : also) {
        Entry e{name, weq::JoinPath(folder, name)};
        e.own = false;
        entries_.push_back(e);
    }
    // ready_ stays false on a refusal, which makes the destructor do nothing.
    ready_ = Prepare(owner);
}

// The four passes run in a fixed order: check, clear attributes, move, delete. A refusal therefore
// never finds a file already deleted.
bool KeptNetwork::Prepare(HWND owner) {
    // Look first: a folder under either name refuses the run before anything moves.
    for (Entry &e : entries_) {
        // The real name of a not-owned entry is never looked at, so a folder there cannot refuse
        // the run.
        const DWORD real = e.own ? Attributes(e.path) : plat::INVALID_FILE_ATTRIBUTES;
        const DWORD kept = Attributes(KeptName(e.path));
        if (IsFolder(real) || IsFolder(kept)) {
            Refuse(owner, "Can't keep %s aside for the build !", e.path);
            return false;
        }
        e.found = Present(kept);
    }
    // Read-only files would refuse to go once the run is over: made writable now,
    // and read-only again wherever they stay or come back.
    for (Entry &e : entries_) {
        if (e.own && IsReadOnly(Attributes(e.path))) {
            if (!MakeWritable(e.path)) {
                Refuse(owner, "Can't clear the read-only attribute of %s !", e.path);
                return false;
            }
            // Remembered so that Refuse, MoveBack and the destructor set the bit again.
            e.real_read_only = true;
        }
        const std::string kept = KeptName(e.path);
        if (IsReadOnly(Attributes(kept))) {
            if (!MakeWritable(kept)) {
                Refuse(owner, "Can't clear the read-only attribute of %s !", kept);
                return false;
            }
            e.kept_read_only = true;
        }
    }
    for (Entry &e : entries_) {
        // A found copy blocks the move, so the last network known good is not replaced by an
        // unfinished run's output.
        if (!e.own || e.found || !Present(Attributes(e.path))) continue;
        if (!plat::MoveFile(e.path.c_str(), KeptName(e.path).c_str())) {
            Refuse(owner, "Can't keep %s aside for the build !", e.path);
            return false;
        }
        // Set only after a successful move, so Refuse moves back exactly the files that went.
        e.moved = true;
    }
    // Beside a found copy, the real name holds what an unfinished run wrote.
    for (Entry &e : entries_)
        if (e.own && e.found) Remove(e.path);
    return true;
}

void KeptNetwork::Refuse(HWND owner, const char *format, const std::string &path) {
    // A path too long for the rest of the buffer is cut by snprintf.
    char text[plat::MAX_PATH + 80];
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(owner, text, "File Error");
    // Everything as it was; nothing is deleted.
    for (Entry &e : entries_) {
        // A moved file gets its bit back through MoveBack; a file that was not moved only needs
        // the bit.
        if (e.moved) MoveBack(e);
        else if (e.real_read_only) MakeReadOnly(e.path);
        if (e.kept_read_only) MakeReadOnly(KeptName(e.path));
    }
}

void KeptNetwork::MoveBack(Entry &e) {
    const std::string kept = KeptName(e.path);
    // Replacing puts the copy back over whatever the run wrote. On failure, moved stays true and
    // the copy stays aside.
    if (!plat::MoveFileEx(kept.c_str(), e.path.c_str(), plat::MOVEFILE_REPLACE_EXISTING)) {
        LogFormat(true, "Can't put %s back !", kept.c_str());
        return;
    }
    e.moved = false;
    if (e.real_read_only) MakeReadOnly(e.path);
}

void KeptNetwork::RestoreKeptAttribute(Entry &e) {
    // The bit is set again when the copy came from a read-only real file (its bit was cleared
    // before the move) or was a read-only found copy.
    if ((e.moved && e.real_read_only) || (e.found && e.kept_read_only)) MakeReadOnly(KeptName(e.path));
}

void KeptNetwork::RemoveKept(Entry &e) { Remove(KeptName(e.path)); }

void KeptNetwork::LeaveAside(const std::vector<const char *> &remove) {
    end_ = End::kLeftAside;
    // Kept as strings and matched against Entry::name in the destructor.
    leave_removes_.clear();
    for (const char *name : remove) leave_removes_.emplace_back(name);
}

KeptNetwork::~KeptNetwork() {
    if (!ready_) return;  // refused: already as it was
    for (Entry &e : entries_) {
        switch (end_) {
        case End::kFailed:
            // The real outputs of a failed run go and moved copies return; found copies stay aside
            // with their attribute back.
            if (e.own) Remove(e.path);
            if (e.moved) MoveBack(e);
            if (e.found) RestoreKeptAttribute(e);
            break;
        case End::kSucceeded:
            // A success removes the copies this run made, and also found copies unless the rule is
            // kLeave; under kLeave they stay with their bit back.
            if (e.moved || (e.found && found_rule_ == FoundCopies::kSettle)) {
                RemoveKept(e);
            } else if (e.found) {
                RestoreKeptAttribute(e);
            }
            break;
        case End::kLeftAside: {
            // Only owned entries named in the list lose their real file. For example, a full build
            // given PathTwoOutputs keeps Path One's outputs.
            const bool remove = std::find(leave_removes_.begin(), leave_removes_.end(), e.name) != leave_removes_.end();
            if (e.own && remove) Remove(e.path);
            if (e.moved || e.found) {
                RestoreKeptAttribute(e);
                LogFormat(true, "The network before this build stays aside as %s until a build succeeds",
                          KeptName(e.path).c_str());
            }
            break;
        }
        }
    }
}

}  // namespace kvr
