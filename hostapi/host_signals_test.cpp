// The libraries leave the host's signal dispositions alone: after every export
// that reads a network's files or spreads its work, SIGBUS, SIGSEGV and SIGPIPE
// have the handlers, flags and masks the host gave them, and the calling
// thread's blocked signals are those it had.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/generated_network.h"
#include "testing/host_library.h"
#include "testing/netgen.h"
#include "testing/small_host_network.h"

namespace kvr::test {
namespace {

constexpr int kSignals[] = {SIGBUS, SIGSEGV, SIGPIPE};

void HostHandler(int, siginfo_t *, void *) {}

// A signal's disposition and the calling thread's mask, as text to compare.
std::string Dispositions() {
    std::string text;
    auto add_set = [&text](const sigset_t &set) {
        for (int s = 1; s < NSIG; ++s)
            if (sigismember(&set, s) == 1) text += " " + std::to_string(s);
    };
    for (const int signal : kSignals) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        const void *handler = (now.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void *>(now.sa_sigaction)
                                                               : reinterpret_cast<void *>(now.sa_handler);
        char line[96];
        std::snprintf(line, sizeof line, "signal %d: handler %p flags %#x mask", signal, handler,
                      static_cast<unsigned>(now.sa_flags));
        text += line;
        add_set(now.sa_mask);
        text += "\n";
    }
    sigset_t blocked;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    text += "blocked";
    add_set(blocked);
    return text;
}


using HostSignals = HostApiTest;

// Runs in a process of its own (the libraries loaded afresh), so that whatever a
// library would do on its first read of a file or first spread of work is seen.
TEST_F(HostSignals, ExportsLeaveTheDispositionsAsTheHostSetThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        // The host's own handlers, with flags and masks of its choosing.
        struct sigaction host {};
        host.sa_sigaction = HostHandler;
        host.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&host.sa_mask);
        sigaddset(&host.sa_mask, SIGUSR2);
        for (const int signal : kSignals) ::sigaction(signal, &host, nullptr);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const std::string before = Dispositions();

        netgen::Options options;
        options.points = 800;
        options.seed = 23;
        const netgen::Network net = netgen::Generate(options);
        std::string folder;
        if (!BuildShapedNetwork(net, netgen::GenerateExtras(net, options), options, Path("kvr"), &folder)) {
            std::fputs("the network was not built\n", stderr);
            ::_exit(2);
        }
        double origin = 0, far = 0;
        const std::string mif = Path("route.mif"), in = Path("in.csv"), out = Path("out.csv");
        // Each export (the network's tables kept in their files, as by default)
        // and whether it did its work.
        const std::pair<const char *, std::function<bool()>> steps[] = {
            {"load", [&] { return HOST(KVR_DIS_SetWorkDir)(folder.c_str()) == 1 && HOST(KVR_DIS_LoadRoadNetworks)() == 1; }},
            {"full route",
             [&] {
                 origin = HOST(KVR_DDIJ_GetRealNodeCode)(0);
                 if (HOST(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0) != 1) return false;
                 // The destination with the most detail points among a sample.
                 int32_t most = 0;
                 for (int32_t node = HOST(KVR_DDIJ_GetNodeNumber)() - 1; node > 0; node -= 7) {
                     const double code = HOST(KVR_DDIJ_GetRealNodeCode)(node);
                     const int32_t points = HOST(KVR_DIS_CountCalcRoutePointDetail)(PrefOf(code), IdOf(code));
                     if (points > most) {
                         most = points;
                         far = code;
                     }
                 }
                 return most > 2;
             }},
            {"route links",
             [&] {
                 double links[64];
                 int32_t count = 64;
                 const int32_t result = HOST(KVR_DIS_GetCalcRouteLink)(PrefOf(far), IdOf(far), &count, links, 0);
                 return (result == 0 || result == 1) && count > 0;
             }},
            {"route points",
             [&] {
                 double points[128];
                 int32_t count = 64;
                 const int32_t result = HOST(KVR_DIS_GetCalcRouteXY)(PrefOf(far), IdOf(far), &count, points, 0);
                 return (result == 0 || result == 1) && count > 0;
             }},
            {"route detail",
             [&] {
                 std::vector<double> points(2 * 4096);
                 int32_t count = 4096;
                 const int32_t result = HOST(KVR_DIS_GetCalcRouteDetail)(PrefOf(far), IdOf(far), &count, points.data(), 0);
                 return (result == 0 || result == 1) && count > 1;
             }},
            {"detail MIF", [&] { return HOST(KVR_DIS_GetCalcRouteDetailMIF)(PrefOf(far), IdOf(far), mif.c_str()) == 1; }},
            {"range points",
             [&] {
                 const int32_t count = HOST(KVR_DDIJ_CountRangePoint)(3000, 1, 0x30);
                 std::vector<double> points(2 * static_cast<size_t>(count > 0 ? count : 1));
                 return count > 0 && HOST(KVR_DDIJ_GetRangePointXY)(3000, 1, 0x30, count, points.data()) == count;
             }},
            {"range check",
             [&] {
                 // Large enough to be spread over workers where the settings allow.
                 std::string text;
                 const int32_t nodes = HOST(KVR_DDIJ_GetNodeNumber)();
                 for (int32_t k = 0; text.size() < (256u << 10); ++k) {
                     const double code = HOST(KVR_DDIJ_GetRealNodeCode)(k % nodes);
                     text += std::to_string(PrefOf(code)) + "," + std::to_string(IdOf(code)) + "\r\n";
                 }
                 weq::test::WriteText(in, text);
                 return HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), 1 << 29, 0, 1) > 0;
             }},
            {"traffic-rule load and route",
             [&] {
                 return HOST(KVR_DIS_LoadRoadNetworksTrf)() == 1 &&
                        HOST(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0) == 1 &&
                        HOST(KVR_DIS_GetCalcRouteDetailMIF)(PrefOf(far), IdOf(far), mif.c_str()) == 1;
             }},
            {"unload and finalize", [&] { return HOST(KVR_DIS_UnloadRoadNetworks)() == 1 && HOST(KVR_DIS_Finalize)() == 1; }},
        };
        std::string faults;
        for (const auto &[name, step] : steps) {
            if (!step()) faults += std::string(name) + " failed\n";
            const std::string after = Dispositions();
            if (after != before) faults += std::string("after ") + name + ":\n" + after + "\nbefore:\n" + before + "\n";
        }
        std::fputs(faults.c_str(), stderr);
        ::_exit(faults.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kvr::test
