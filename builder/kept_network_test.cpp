// A build or a pass never loses the network it replaces: a refused start puts
// back what it moved and deletes nothing, read-only files do not stop the clean-up,
// a kept copy found at the start outlives a failed run, and a success leaves no
// old table behind.
#include "builder/kept_network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/jobs.h"
#include "builder/later_steps.h"
#include "formats/network_files.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "testing/builder_test.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

// Makes a folder under `root` whose full path is `length` bytes long.
std::string FolderOfLength(const std::string &root, size_t length) {
    std::string folder = root + "/";
    folder += std::string(length - folder.size(), 'd');
    std::filesystem::create_directories(folder);
    return folder;
}

bool ReadOnly(const std::string &path) {
    return (plat::GetFileAttributes(path.c_str()) & plat::FILE_ATTRIBUTE_READONLY) != 0;
}

// The files of a folder by name (the work files and the settings aside).
std::map<std::string, std::string> Contents(const std::string &folder) { return NetworkFiles(folder, false); }

class KeptFiles : public BuilderTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string Path(const std::string &name) const { return folder_ + "/" + name; }
    void Write(const std::string &name, const std::string &text) { weq::test::WriteText(Path(name), text); }
    std::string Read(const std::string &name) const { return weq::test::ReadAll(Path(name)); }
    bool Has(const std::string &name) const { return std::filesystem::exists(Path(name)); }
    const char *suffix() const { return GetParam(); }
};

// The move of the second file is refused (its kept name would be too long): the
// first comes back, nothing is deleted, and the refusal is reported: a box under
// the dialog, a log line when silent.
TEST_P(KeptFiles, ARefusedMovePutsBackWhatWasMovedAndDeletesNothing) {
    // "<folder>/a.dat<suffix>" fits a path, "<folder>/longname.dat<suffix>" does not.
    folder_ = FolderOfLength(root_, 245);
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "dialog");
        plat::uitest::Reset();
        SetSilent(silent);
        Write("a.dat", "first");
        Write("longname.dat", "second");
        {
            KeptNetwork kept(nullptr, folder_, {"a.dat", "longname.dat"}, suffix());
            EXPECT_FALSE(kept.Ready());
        }
        EXPECT_EQ(Read("a.dat"), "first");
        EXPECT_EQ(Read("longname.dat"), "second");
        EXPECT_FALSE(Has(std::string("a.dat") + suffix()));
        const std::string text = "Can't keep " + Path("longname.dat") + " aside for the build !";
        EXPECT_TRUE(LogHas("[" + text + "][File Error]")) << Log();
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), silent ? 0u : 1u);
        if (!silent) {
            EXPECT_EQ(boxes[0].text, text);
            EXPECT_EQ(boxes[0].caption, "File Error");
        }
    }
}

// Read-only outputs and kept copies: a success removes every kept copy; a failure
// puts the files back read-only, the found copy read-only where it was.
TEST_P(KeptFiles, ReadOnlyFilesNeitherStopTheCleanUpNorLoseTheirAttribute) {
    SetSilent(true);
    const std::string found = std::string("c.dat") + suffix();
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        for (const std::string &name : {std::string("a.dat"), std::string("b.dat"), found}) {
            Write(name, name);
            ASSERT_TRUE(plat::SetFileAttributes(Path(name).c_str(), plat::FILE_ATTRIBUTE_READONLY));
        }
        {
            KeptNetwork kept(nullptr, folder_, {"a.dat", "b.dat", "c.dat"}, suffix());
            ASSERT_TRUE(kept.Ready()) << Log();
            Write("a.dat", "new a");
            Write("c.dat", "new c");
            if (success) kept.Succeeded();
        }
        if (success) {
            EXPECT_EQ(Read("a.dat"), "new a");
            EXPECT_FALSE(Has("b.dat"));  // not written again: the old one does not come back
            EXPECT_EQ(Read("c.dat"), "new c");
            for (const char *name : {"a.dat", "b.dat", "c.dat"})
                EXPECT_FALSE(Has(name + std::string(suffix()))) << name;
            std::filesystem::remove(Path("a.dat"));
            std::filesystem::remove(Path("c.dat"));
        } else {
            for (const char *name : {"a.dat", "b.dat"}) {
                EXPECT_EQ(Read(name), name);
                EXPECT_TRUE(ReadOnly(Path(name))) << name;
                EXPECT_FALSE(Has(name + std::string(suffix()))) << name;
            }
            EXPECT_FALSE(Has("c.dat"));
            EXPECT_EQ(Read(found), found);
            EXPECT_TRUE(ReadOnly(Path(found)));
        }
    }
}

// A kept copy left by a killed run is the last good file: the half-written file
// beside it goes, a failed run leaves the copy where it is, a run that builds a
// network removes it once it succeeded, and Path One alone leaves it.
TEST_P(KeptFiles, AKeptCopyFoundAtTheStartOutlivesEveryFailedRun) {
    SetSilent(true);
    const std::string kept_name = std::string("a.dat") + suffix();
    Write(kept_name, "good");
    Write("a.dat", "half");
    {
        KeptNetwork kept(nullptr, folder_, {"a.dat"}, suffix());
        ASSERT_TRUE(kept.Ready());
        EXPECT_FALSE(Has("a.dat"));
        Write("a.dat", "failed");
    }
    EXPECT_FALSE(Has("a.dat"));
    EXPECT_EQ(Read(kept_name), "good");
    {
        KeptNetwork kept(nullptr, folder_, {"a.dat"}, suffix(), FoundCopies::kLeave);
        Write("a.dat", "path one");
        kept.Succeeded();
    }
    EXPECT_EQ(Read("a.dat"), "path one");
    EXPECT_EQ(Read(kept_name), "good");
    // Found for a file the run does not write: settled by its success only.
    for (bool success : {false, true}) {
        KeptNetwork kept(nullptr, folder_, {"b.dat"}, suffix(), FoundCopies::kSettle, {"a.dat"});
        Write("b.dat", "network");
        if (success) kept.Succeeded();
    }
    EXPECT_EQ(Read("a.dat"), "path one");
    EXPECT_EQ(Read("b.dat"), "network");
    EXPECT_FALSE(Has(kept_name));
}

INSTANTIATE_TEST_SUITE_P(Suffixes, KeptFiles, ::testing::Values(kKeptSuffix, kPassSuffix),
                         [](const auto &info) { return std::string(info.param[2] == 'k' ? "Build" : "Pass"); });

// Whole builds over a generated network's work files.
class KeptBuilds : public BuilderTest {
protected:
    void Prepare(const std::string &folder) {
        folder_ = folder;
        netgen::Options options;
        options.points = 150;
        const netgen::Network net = netgen::Generate(options);
        ASSERT_TRUE(netgen::WriteWorkFiles(net, options, folder_));
        ini_ = netgen::SettingsPath(folder_);
    }
    int32_t PathTwo() { return RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()); }
};

// Build; make the network read-only; build again, and a third time: each build
// replaces it, and no kept copy is left.
TEST_F(KeptBuilds, AReadOnlyNetworkIsRebuiltAgainAndAgain) {
    Prepare(folder_);
    ASSERT_EQ(PathTwo(), 1) << Log();
    const auto built = Contents(folder_);
    ASSERT_TRUE(built.count(kMapCalcFile));
    for (const auto &[name, bytes] : built)
        ASSERT_TRUE(plat::SetFileAttributes((folder_ + "/" + name).c_str(), plat::FILE_ATTRIBUTE_READONLY));
    for (int build = 2; build <= 3; ++build) {
        SCOPED_TRACE(build);
        EXPECT_EQ(PathTwo(), 1) << Log();
        EXPECT_TRUE(Contents(folder_) == built);
    }
    EXPECT_FALSE(LogHas("aside for the build"));
}

// A rebuild whose files cannot all be kept aside is refused, and the network stays
// whole; so does a one-way pass that cannot keep its tables.
TEST_F(KeptBuilds, ARefusedRebuildKeepsTheNetworkAndSaysSo) {
    // "<folder>/mapcalc.dat.~kept" fits a path, "<folder>/nodelink.idx.~kept" and
    // "<folder>/linknode.idx.~pass" do not.
    Prepare(FolderOfLength(root_, 241));
    plat::WritePrivateProfileString("TUKOUJ", "NOTADDONEWAY", "1", ini_.c_str());
    ASSERT_EQ(PathTwo(), 1) << Log();
    const auto built = Contents(folder_);
    ASSERT_TRUE(built.count(kMapCalcFile) && built.count(kNodeLinkIndexFile));

    plat::WritePrivateProfileString("SYSTEM", "SILENTMODE", "0", ini_.c_str());
    EXPECT_EQ(PathTwo(), 0);
    EXPECT_TRUE(Contents(folder_) == built);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't keep " + folder_ + "/" + kNodeLinkIndexFile + " aside for the build !");

    SetSilent(true);
    EXPECT_EQ(AddOneWayInfo(nullptr, 0, folder_.c_str()), 0);
    EXPECT_TRUE(Contents(folder_) == built);
    EXPECT_TRUE(LogHas("[Can't keep " + folder_ + "/" + kLinkNodeIndexFile + " aside for the build !][File Error]"));
}

}  // namespace
}  // namespace kvr::test
