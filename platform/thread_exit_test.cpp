// Thread-exit cleanups through a key: run once at the end of each thread that
// armed them, with its last value; never for a thread that did not or disarmed;
// and never once the key is gone, as after its library's unload.
#include "platform/thread_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plat {
namespace {

std::mutex g_mu;
std::vector<uintptr_t> g_ended;  // values the cleanups ran with

void NoteEnd(uintptr_t value) {
    std::lock_guard lock(g_mu);
    g_ended.push_back(value);
}
void NoteEndOfGoneKey(uintptr_t value) { NoteEnd(value); }

std::vector<uintptr_t> Ended() {
    std::lock_guard lock(g_mu);
    std::vector<uintptr_t> ended = g_ended;
    g_ended.clear();
    return ended;
}

ThreadExitKey<NoteEnd> g_key;

TEST(ThreadExitKey, RunsAtTheEndOfEachArmedThreadWithItsLastValue) {
    Ended();
    struct Case {
        const char *what;
        std::vector<uintptr_t> arms;  // 0: disarm
        std::vector<uintptr_t> ended;
    };
    const Case cases[] = {
        {"never armed", {}, {}},
        {"armed", {7}, {7}},
        {"armed again", {7, 9}, {9}},
        {"disarmed", {7, 0}, {}},
        {"disarmed and armed", {7, 0, 11}, {11}},
    };
    for (const Case &c : cases) {
        uintptr_t seen = 1;
        std::thread([&] {
            seen = g_key.Value();
            for (uintptr_t value : c.arms) {
                if (value == 0) {
                    g_key.Disarm();
                } else {
                    EXPECT_TRUE(g_key.Arm(value));
                }
            }
        }).join();
        EXPECT_EQ(seen, 0u) << c.what;
        EXPECT_EQ(Ended(), c.ended) << c.what;
    }
    // The calling thread's value is its own.
    EXPECT_TRUE(g_key.Arm(5));
    std::thread([&] { EXPECT_EQ(g_key.Value(), 0u); }).join();
    EXPECT_EQ(g_key.Value(), 5u);
    g_key.Disarm();
    EXPECT_EQ(Ended(), std::vector<uintptr_t>{});
}

TEST(ThreadExitKey, AThreadEndingAfterTheKeyIsGoneRunsNothing) {
    Ended();
    std::optional<ThreadExitKey<NoteEndOfGoneKey>> key;
    key.emplace();
    std::mutex mu;
    std::condition_variable cv;
    bool armed = false, gone = false;
    std::thread thread([&] {
        EXPECT_TRUE(key->Arm(3));
        std::unique_lock lock(mu);
        armed = true;
        cv.notify_all();
        cv.wait(lock, [&] { return gone; });
    });
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return armed; });
        key.reset();  // the library unloads while the thread lives
        gone = true;
        cv.notify_all();
    }
    thread.join();
    EXPECT_EQ(Ended(), std::vector<uintptr_t>{});
}

}  // namespace
}  // namespace plat
