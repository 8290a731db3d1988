// Ranges read by ReadRanges, neighbours joined into one read, give what reads
// one by one give: the same bytes and the same failures (the file's end, a file
// cut short or rewritten after it was opened, a descriptor that cannot read),
// from several threads at once and in a forked child.
#include "utility/file_io.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/handle.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::WriteText;
using test::RandomBytes;

constexpr int64_t kFileBytes = 40 * 65536 + 123;

struct Range {
    int64_t offset;
    int64_t bytes;
};

// Ranges anywhere in and just past a file of `size` bytes: random ones, close
// neighbours that are read jointly, ones across block boundaries, at the end,
// across it and beyond it.
std::vector<Range> Ranges(int64_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Range> ranges;
    for (int i = 0; i < 500; ++i) {
        const int64_t bytes = 1 + static_cast<int64_t>(rng() % 300);
        ranges.push_back({static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 64)), bytes});
        if (i % 5 == 0) ranges.push_back({ranges.back().offset + bytes + static_cast<int64_t>(rng() % 64), 32});
    }
    for (int64_t block = 65536; block < size; block += 65536) ranges.push_back({block - 16, 32});
    for (const Range r : {Range{size - 32, 32}, Range{size - 1, 1}, Range{size - 8, 16}, Range{size, 1},
                          Range{size + 4096, 8}, Range{0, 1}, Range{-8, 8}})
        ranges.push_back(r);
    std::shuffle(ranges.begin(), ranges.end(), rng);
    return ranges;
}

// Each range by ReadAt alone: whether it came, and its bytes when it did.
struct Outcome {
    std::vector<bool> ok;
    std::vector<std::string> bytes;
};

Outcome OneByOne(HANDLE file, const std::vector<Range> &ranges) {
    Outcome out;
    for (const Range &r : ranges) {
        std::string b(static_cast<size_t>(r.bytes), '\0');
        const bool ok = ReadAt(file, r.offset, b.data(), b.size());
        out.ok.push_back(ok);
        out.bytes.push_back(ok ? b : std::string());
    }
    return out;
}

Outcome Together(HANDLE file, const std::vector<Range> &ranges) {
    std::vector<std::string> bytes(ranges.size());
    std::unique_ptr<bool[]> ok(new bool[ranges.size()]());
    std::vector<RangeRead> wants;
    for (size_t i = 0; i < ranges.size(); ++i) {
        bytes[i].assign(static_cast<size_t>(ranges[i].bytes), '\0');
        wants.push_back({ranges[i].offset, ranges[i].bytes, bytes[i].data(), &ok[i]});
    }
    ReadRanges(file, &wants);
    Outcome out;
    for (size_t i = 0; i < ranges.size(); ++i) {
        out.ok.push_back(ok[i]);
        out.bytes.push_back(ok[i] ? bytes[i] : std::string());
    }
    return out;
}

void ExpectSame(const Outcome &together, const Outcome &alone, const std::vector<Range> &ranges) {
    ASSERT_EQ(together.ok.size(), alone.ok.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(together.ok[i], alone.ok[i]) << "range at " << ranges[i].offset << ", " << ranges[i].bytes << " bytes";
        EXPECT_EQ(together.bytes[i], alone.bytes[i]) << "range at " << ranges[i].offset;
    }
}

using JoinedReads = test::TempFolderTest;

TEST_F(JoinedReads, RangesReadTogetherGiveWhatLoneReadsGive) {
    struct Case {
        const char *name;
        int64_t cut_to;       // the file cut to this size after opening; -1 not
        bool rewritten;       // the file rewritten in place after opening
        uint32_t access;      // of the handle
    };
    const Case cases[] = {
        {"intact", -1, false, plat::GENERIC_READ},
        {"cut short after opening", kFileBytes / 2 + 7, false, plat::GENERIC_READ},
        {"emptied after opening", 0, false, plat::GENERIC_READ},
        {"rewritten after opening", -1, true, plat::GENERIC_READ},
        {"opened for writing only", -1, false, plat::GENERIC_WRITE},
    };
    const std::string path = Path("table.dat");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(path, RandomBytes(kFileBytes, 7));
        HANDLE file = plat::CreateFile(path.c_str(), c.access, plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE,
                                       plat::OPEN_EXISTING, 0);
        ASSERT_NE(file, plat::INVALID_HANDLE_VALUE);
        // Read once before the change: nothing of that read may be kept.
        Together(file, Ranges(kFileBytes, 12));
        if (c.cut_to >= 0) std::filesystem::resize_file(path, static_cast<uintmax_t>(c.cut_to));
        if (c.rewritten) {
            // The same file (not a new one under the name) with other bytes.
            HANDLE writer = plat::CreateFile(path.c_str(), plat::GENERIC_WRITE, plat::FILE_SHARE_READ,
                                             plat::OPEN_EXISTING, 0);
            const std::string other = RandomBytes(kFileBytes, 8);
            ASSERT_TRUE(WriteAll(writer, other.data(), other.size()));
            CloseFile(&writer);
        }
        const std::vector<Range> ranges = Ranges(kFileBytes, 11);
        const Outcome alone = OneByOne(file, ranges);
        ExpectSame(Together(file, ranges), alone, ranges);
        // Read twice, the same again: nothing of the first read is kept.
        ExpectSame(Together(file, ranges), alone, ranges);
        CloseFile(&file);
    }
}

TEST_F(JoinedReads, ThreadsReadTheSameFileAtOnce) {
    const std::string path = Path("table.dat");
    WriteText(path, RandomBytes(kFileBytes, 5));
    File file(path, File::kReadAt);
    ASSERT_TRUE(file.IsOpen());
    const std::vector<Range> ranges = Ranges(kFileBytes, 13);
    const Outcome alone = OneByOne(file.Handle(), ranges);
    std::vector<Outcome> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) got[t] = Together(file.Handle(), ranges);
        });
    }
    for (std::thread &t : threads) t.join();
    for (const Outcome &o : got) ExpectSame(o, alone, ranges);
}

TEST_F(JoinedReads, AForkedChildReadsTheSameBytes) {
    const std::string path = Path("table.dat");
    WriteText(path, RandomBytes(kFileBytes, 9));
    File file(path, File::kReadAt);
    ASSERT_TRUE(file.IsOpen());
    const std::vector<Range> ranges = Ranges(kFileBytes, 17);
    const Outcome alone = OneByOne(file.Handle(), ranges);
    ExpectSame(Together(file.Handle(), ranges), alone, ranges);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Outcome o = Together(file.Handle(), ranges);
        ::_exit(o.ok == alone.ok && o.bytes == alone.bytes ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectSame(Together(file.Handle(), ranges), alone, ranges);
}

}  // namespace
}  // namespace weq
