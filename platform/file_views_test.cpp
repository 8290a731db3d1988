// Reads through a file's view give what plain positioned reads give, whatever
// happened to the file or its descriptor since the view was made; a copy that
// meets a page cut away is caught, and every other SIGBUS goes where it went
// before.
#include "platform/file_views.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/handle.h"
#include "testing/temp_folders.h"

namespace plat {
namespace {

using weq::test::WriteText;
using weq::test::RandomBytes;

constexpr int64_t kPage = 4096;

struct Range {
    int64_t offset;
    size_t bytes;
};

// Ranges inside, at the end of, across and past a file of `size` bytes.
std::vector<Range> Ranges(int64_t size) {
    std::vector<Range> ranges = {{0, 1}, {0, 16}, {size - 16, 16}, {size - 1, 1}, {size - 8, 16}, {size, 1},
                                 {size + 3 * kPage, 8}, {-8, 8}, {kPage - 4, 8}, {100, 0}};
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i)
        ranges.push_back({static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 100)), 1 + rng() % 200});
    return ranges;
}

// Each range through the view (`done` and its bytes) and by pread (whether all
// its bytes came, and which).
void ExpectPlainReads(int fd, const std::vector<Range> &ranges, bool viewed) {
    std::vector<std::string> got(ranges.size());
    std::vector<ViewRead> reads;
    for (size_t i = 0; i < ranges.size(); ++i) {
        got[i].assign(ranges[i].bytes, '\0');
        reads.push_back({ranges[i].offset, ranges[i].bytes, got[i].data(), false});
    }
    EXPECT_EQ(ReadThroughView(fd, reads.data(), reads.size()), viewed);
    for (size_t i = 0; i < ranges.size(); ++i) {
        std::string plain(ranges[i].bytes, '\0');
        const bool whole = ranges[i].bytes > 0 && ranges[i].offset >= 0 &&
                           ::pread(fd, plain.data(), plain.size(), ranges[i].offset) ==
                               static_cast<ssize_t>(plain.size());
        SCOPED_TRACE("range at " + std::to_string(ranges[i].offset) + ", " + std::to_string(ranges[i].bytes));
        EXPECT_EQ(reads[i].done, viewed && whole);
        if (reads[i].done) {
            EXPECT_EQ(got[i], plain);
        }
    }
}

bool &SetHandlerFirst() {
    static bool set = false;
    return set;
}

class FileViews : public weq::test::TempFolderTest {
protected:
    void TearDown() override {
        SetFileViewsForTest(true);
        SetFileViewSizeForTest(-1);
        TempFolderTest::TearDown();
    }
    HANDLE OpenRead(const std::string &path) {
        HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        return file;
    }
};

TEST_F(FileViews, ReadsGiveWhatPlainReadsGiveAfterTheFileChanged) {
    struct Case {
        const char *name;
        int64_t size_after;  // the file's size after the view was made; -1 unchanged
    };
    const int64_t size = 5 * kPage + 123;
    const Case cases[] = {{"unchanged", -1},
                          {"cut short", 2 * kPage + 7},
                          {"cut to a page boundary", kPage},
                          {"grown", 9 * kPage + 5},
                          {"emptied", 0}};
    const std::string path = Path("table.dat");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(path, RandomBytes(static_cast<size_t>(size), 1));
        HANDLE file = OpenRead(path);
        const int fd = FdFromHandle(file);
        ExpectPlainReads(fd, Ranges(size), true);
        if (c.size_after >= 0) {
            // The same file, cut or grown in place with other bytes.
            std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size_after));
            const std::string other = RandomBytes(static_cast<size_t>(c.size_after), 2);
            const int writer = ::open(path.c_str(), O_WRONLY);
            ASSERT_EQ(::pwrite(writer, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
            ::close(writer);
        }
        const int64_t now = c.size_after >= 0 ? c.size_after : size;
        ExpectPlainReads(fd, Ranges(now), now > 0);
        ExpectPlainReads(fd, Ranges(size), now > 0);
        CloseHandle(file);
    }
}

// A descriptor number closed and given to another file reads that file, whether
// it was closed through CloseHandle or behind its back.
TEST_F(FileViews, ADescriptorNumberGivenToAnotherFileReadsThatFile) {
    const std::string first = Path("first.dat"), second = Path("second.dat");
    WriteText(first, RandomBytes(3 * kPage, 3));
    WriteText(second, RandomBytes(2 * kPage, 4));
    for (const bool through_close_handle : {true, false}) {
        SCOPED_TRACE(through_close_handle ? "CloseHandle" : "close");
        HANDLE file = OpenRead(first);
        const int fd = FdFromHandle(file);
        ExpectPlainReads(fd, Ranges(3 * kPage), true);
        if (through_close_handle) CloseHandle(file);
        else ::close(fd);
        const int other = ::open(second.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        if (other != fd) {
            ASSERT_EQ(::dup2(other, fd), fd);
            ::close(other);
        }
        ExpectPlainReads(fd, Ranges(2 * kPage), true);
        CloseHandle(HandleFromFd(fd));
    }
}

TEST_F(FileViews, FilesWithoutAViewAreLeftToPlainReads) {
    const std::string path = Path("table.dat"), empty = Path("empty.dat");
    WriteText(path, RandomBytes(2 * kPage, 6));
    WriteText(empty, "");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    struct Case {
        const char *name;
        int fd;
        bool views;
    };
    const int write_only = ::open(path.c_str(), O_WRONLY);
    const int readable = ::open(path.c_str(), O_RDONLY);
    const int nothing = ::open(empty.c_str(), O_RDONLY);
    const Case cases[] = {{"open for writing only", write_only, true},
                          {"empty", nothing, true},
                          {"a pipe", pipe_ends[0], true},
                          {"no descriptor", -1, true},
                          {"views turned off", readable, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetFileViewsForTest(c.views);
        char byte = 0;
        ViewRead reads[] = {{0, 1, &byte, true}, {10, 1, &byte, true}};
        EXPECT_FALSE(ReadThroughView(c.fd, reads, 2));
        EXPECT_FALSE(reads[0].done || reads[1].done);
    }
    SetFileViewsForTest(true);
    ExpectPlainReads(readable, Ranges(2 * kPage), true);
    for (const int fd : {write_only, readable, nothing, pipe_ends[0], pipe_ends[1]}) CloseHandle(HandleFromFd(fd));
}

// The file cut after the size was taken: the copy meets a page that is gone.
TEST_F(FileViews, ACopyMeetingAPageCutAwayLeavesEveryReadToPlainReads) {
    const std::string path = Path("table.dat");
    const std::string bytes = RandomBytes(4 * kPage, 7);
    WriteText(path, bytes);
    HANDLE file = OpenRead(path);
    const int fd = FdFromHandle(file);
    ExpectPlainReads(fd, Ranges(4 * kPage), true);
    std::filesystem::resize_file(path, kPage);
    SetFileViewSizeForTest(4 * kPage);
    char first[8], gone[8];
    ViewRead reads[] = {{0, 8, first, false}, {3 * kPage + 8, 8, gone, false}};
    EXPECT_FALSE(ReadThroughView(fd, reads, 2));
    EXPECT_FALSE(reads[0].done || reads[1].done);
    // The view made anew is only as long as the file now is: the first read
    // comes from it, the other is left.
    EXPECT_TRUE(ReadThroughView(fd, reads, 2));
    EXPECT_TRUE(reads[0].done);
    EXPECT_FALSE(reads[1].done);
    EXPECT_EQ(std::string(first, 8), bytes.substr(0, 8));
    SetFileViewSizeForTest(-1);
    ExpectPlainReads(fd, Ranges(kPage), true);
    CloseHandle(file);
}

// A SIGBUS of anything else than a view's copy: sent, or a fault of the
// program's own mapping, ends the process; a handler installed before the
// first view still gets it.
TEST_F(FileViews, OtherBusErrorsGoWhereTheyWentBefore) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer routes signals through handlers of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = Path("table.dat");
    WriteText(path, RandomBytes(4 * kPage, 8));
    // Starting from the default action (a sanitizer's own handler would report
    // instead), a view is made.
    auto make_view = [&path] {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        if (!SetHandlerFirst()) ::sigaction(SIGBUS, &fallback, nullptr);
        const int fd = ::open(path.c_str(), O_RDONLY);
        char byte;
        ViewRead read{0, 1, &byte, false};
        if (!ReadThroughView(fd, &read, 1) || !read.done) ::_exit(3);
    };
    // A fault of a mapping of the program's own: the file cut under it.
    auto touch_a_cut_page = [&path] {
        const int fd = ::open(path.c_str(), O_RDWR);
        auto *own = static_cast<volatile char *>(::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0));
        if (own == MAP_FAILED || ::ftruncate(fd, kPage) != 0) ::_exit(4);
        (void)own[3 * kPage];
    };
    EXPECT_EXIT(
        {
            make_view();
            touch_a_cut_page();
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            SetHandlerFirst() = true;
            struct sigaction before {};
            before.sa_handler = [](int) { ::_exit(42); };
            sigemptyset(&before.sa_mask);
            ::sigaction(SIGBUS, &before, nullptr);
            make_view();
            touch_a_cut_page();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            make_view();
            ::raise(SIGBUS);
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// Readers of one descriptor while the file keeps growing: views are made anew
// under them, and each reader keeps the mapping it copies from.
TEST_F(FileViews, ThreadsReadWhileTheFileGrows) {
    const std::string path = Path("table.dat");
    const std::string head = RandomBytes(2 * kPage, 9);
    WriteText(path, head);
    HANDLE file = OpenRead(path);
    const int fd = FdFromHandle(file);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 rng(static_cast<uint32_t>(t));
            while (!stop.load()) {
                const int64_t at = rng() % static_cast<uint32_t>(head.size() - 64);
                char got[64];
                ViewRead read{at, sizeof got, got, false};
                ReadThroughView(fd, &read, 1);
                if (!read.done || std::string(got, sizeof got) != head.substr(static_cast<size_t>(at), sizeof got))
                    wrong.fetch_add(1);
            }
        });
    }
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const std::string more = RandomBytes(kPage, 10);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(::write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(writer);
    stop.store(true);
    for (std::thread &r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
    ExpectPlainReads(fd, Ranges(2 * kPage + 200 * kPage), true);
    CloseHandle(file);
}

}  // namespace
}  // namespace plat
