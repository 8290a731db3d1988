/*
 * Checks the path exports against their string rules. Paths split at '/', '\' and ':', including
 * double-byte names whose trail byte equals '\'. Joins add a single separator, and extensions are
 * found in the file part only. MIF/MID companions and the cut-to-fit limits of 256- and 260-byte
 * buffers are checked too. Outputs are pre-filled with "old", "untouched" or '#', so unwritten
 * parts and overruns show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "WEQ40.h"
#include "platform/last_error.h"

namespace {

// The same values as kJoinCut and kJoinInvalid in paths.h, written out here.
constexpr int32_t kCut = static_cast<int32_t>(0x8007007A);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);

// "表" is 0x95 0x5C: its trail byte is the code of '\' and must never split a path.
TEST(Paths, SplitPathFile) {
    struct Case {
        const char *path, *folder, *name;
    } cases[] = {
        {"D:\\map\\road.mif", "D:\\map", "road.mif"},
        {"/data/map/road.mif", "/data/map", "road.mif"},
        {"/data\\map/road.mif", "/data\\map", "road.mif"},
        {"D:abc", "D:", "abc"},
        {"abc.txt", "", "abc.txt"},
        {"/data/表/a.txt", "/data/表", "a.txt"},
        {"/data/表", "/data", "表"},
        {"C:\\データ\\表\\a.txt", "C:\\データ\\表", "a.txt"},
        {"/a.txt", "/", "a.txt"},  // the root stays a folder
        {"dir/", "dir", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // The "old" fill shows that both parts are written, even when a part is empty.
        char folder[256] = "old", name[256] = "old";
        WEQ_SplitPathFile(c.path, folder, name);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        char only[256] = "old";
        // With one pointer null, only the other part is written into the reused buffer.
        WEQ_SplitPathFile(c.path, nullptr, only);
        EXPECT_STREQ(only, c.name);
        WEQ_SplitPathFile(c.path, only, nullptr);
        EXPECT_STREQ(only, c.folder);
    }
    char folder[256] = "old", name[256] = "old";
    // A null path empties both parts.
    WEQ_SplitPathFile(nullptr, folder, name);
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(name, "");
    // Each part is cut to 256 bytes.
    std::string long_name(400, 'n');
    char big[512];
    std::memset(big, '#', sizeof big);
    // The 400-character name is cut to 255 characters and the NUL; big[256] still holding '#'
    // shows nothing past 256 bytes was written.
    WEQ_SplitPathFile(("/d/" + long_name).c_str(), nullptr, big);
    EXPECT_EQ(std::strlen(big), 255u);
    EXPECT_EQ(big[256], '#');
}

TEST(Paths, CombinePathFile) {
    struct Case {
        const char *folder, *name, *out;
    } cases[] = {
        {"/data/map", "a.txt", "/data/map/a.txt"},
        {"/data/map/", "a.txt", "/data/map/a.txt"},
        {"D:\\map\\", "a.txt", "D:\\map\\a.txt"},  // no second separator
        {"", "a.txt", "a.txt"},                     // a bare name, not a file at the root
        {"/", "a.txt", "/a.txt"},
        {"/data/表", "a.txt", "/data/表/a.txt"},  // 表 ends in 0x5C but is no separator
        {"TOOLS\\WEQ", "x.log", "TOOLS\\WEQ/x.log"},
    };
    for (const auto &c : cases) {
        char out[260];
        // 0 is kJoinOk: every case fits without cutting.
        EXPECT_EQ(WEQ_CombinePathFile(out, c.folder, c.name), 0) << c.folder;
        EXPECT_STREQ(out, c.out) << c.folder;
    }
    // The output may be the folder's own buffer.
    char buf[260] = "/data/map";
    EXPECT_EQ(WEQ_CombinePathFile(buf, buf, "b.csv"), 0);
    EXPECT_STREQ(buf, "/data/map/b.csv");
    // Cut to 260 bytes, NUL-terminated, and reported.
    char out[300];
    std::memset(out, '#', sizeof out);
    std::string folder(250, 'f');
    // 250 + '/' + 14 makes 265 characters, over 259, so the result is cut to 259 and reported as
    // kCut.
    EXPECT_EQ(WEQ_CombinePathFile(out, folder.c_str(), "0123456789.txt"), kCut);
    EXPECT_EQ(std::strlen(out), 259u);
    EXPECT_EQ(out[260], '#');
    // 250 + '/' + 8 makes exactly 259, which fits.
    EXPECT_EQ(WEQ_CombinePathFile(out, folder.c_str(), "01234567"), 0);  // 259 characters fit
    EXPECT_EQ(WEQ_CombinePathFile(nullptr, "a", "b"), kInvalid);
}

TEST(Paths, SplitExtention) {
    struct Case {
        const char *path;
        int32_t found;
        const char *base, *ext;
    } cases[] = {
        {"/data/road.mif", 1, "/data/road", ".mif"},
        {"D:\\my.dir\\file", 0, "D:\\my.dir\\file", "untouched"},
        {"/my.dir/file", 0, "/my.dir/file", "untouched"},
        {"a.tar.gz", 1, "a.tar", ".gz"},
        {"/data/表.txt", 1, "/data/表", ".txt"},
        {"D:.x", 1, "D:", ".x"},
        {"noext", 0, "noext", "untouched"},
    };
    for (const auto &c : cases) {
        // ext stays "untouched" whenever no extension is found.
        char base[256] = "old", ext[256] = "untouched";
        EXPECT_EQ(WEQ_SplitExtention(c.path, base, ext), c.found) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        // Null outputs still give the same found result.
        EXPECT_EQ(WEQ_SplitExtention(c.path, nullptr, nullptr), c.found);
    }
}

TEST(Paths, EnsureExtention) {
    struct Case {
        const char *path, *ext, *out;
    } cases[] = {
        {"a.csv", "csv", "a.csv"},
        {"a.csv", ".CSV", "a.csv"},  // equal without case: unchanged
        {"a.txt", "csv", "a.csv"},
        {"a.txt", ".csv", "a.csv"},
        {"name ", "csv", "name.csv"},     // trailing blank removed when there is no extension
        {"name　", "csv", "name.csv"},
        {"/my.dir/file", "csv", "/my.dir/file.csv"},
        {"/data/表", "csv", "/data/表.csv"},
    };
    for (const auto &c : cases) {
        char path[260];
        std::strcpy(path, c.path);
        WEQ_EnsureExtention(path, c.ext);
        EXPECT_STREQ(path, c.out) << c.path << " " << c.ext;
    }
    char path[260];
    // 258 characters plus ".csv" would make 262, so the result is cut to 259.
    std::string long_path(258, 'p');
    std::strcpy(path, long_path.c_str());
    WEQ_EnsureExtention(path, "csv");
    EXPECT_EQ(std::strlen(path), 259u);
}

TEST(Paths, MifAndMidCompanions) {
    struct Case {
        const char *in, *mid, *mif;
    } cases[] = {
        {"D:\\map\\road.MIF", "D:\\map\\road.mid", "D:\\map\\road.mif"},
        {"/map/road.MID", "/map/road.mid", "/map/road.mif"},
        // No '.' in the file part: the extension is appended, the folder above is
        // never named.
        {"/map.v2/road", "/map.v2/road.mid", "/map.v2/road.mif"},
        {"D:\\map\\road", "D:\\map\\road.mid", "D:\\map\\road.mif"},
        {"/map/表.mif", "/map/表.mid", "/map/表.mif"},
        {"road", "road.mid", "road.mif"},
    };
    for (const auto &c : cases) {
        char out[260] = "old";
        // The same out buffer serves both calls; each one overwrites it whole.
        WEQ_MIFtoMID(c.in, out);
        EXPECT_STREQ(out, c.mid) << c.in;
        WEQ_MIDtoMIF(c.in, out);
        EXPECT_STREQ(out, c.mif) << c.in;
    }
    char out[260] = "old";
    WEQ_MIFtoMID(nullptr, out);
    EXPECT_STREQ(out, "");
    WEQ_MIFtoMID("a.mif", nullptr);  // no output, no crash
}

TEST(Paths, LongPathNameOfAnExistingPath) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    char out[260];
    const uint32_t len = static_cast<uint32_t>(dir.size());
    // An existing path comes back as itself; the count excludes the NUL.
    EXPECT_EQ(WEQ_GetLongPathName(dir.c_str(), out, sizeof out), len);
    EXPECT_EQ(out, dir);
    // A size equal to the length leaves no room for the NUL, so the size needed, len + 1, is
    // returned.
    EXPECT_EQ(WEQ_GetLongPathName(dir.c_str(), out, len), len + 1);  // size needed
    // A path that does not exist gives 0.
    EXPECT_EQ(WEQ_GetLongPathName((dir + "/no such file 8f3a").c_str(), out, sizeof out), 0u);
    EXPECT_EQ(WEQ_GetLongPathName(nullptr, out, sizeof out), 0u);
    // The null path leaves the error that WEQ_GetLongPathName sets for a null or empty path.
    EXPECT_EQ(plat::GetLastError(), 87u);
}

}  // namespace
