// The five libraries as a host that unloads them uses them: loaded without
// RTLD_NODELETE, a network built and loaded, a route, its lists, its detail MIF,
// a large range check and a threaded table make, then finalized, unloaded and
// closed; nothing of theirs stays mapped and no thread of theirs stays alive. A
// forked child after a large range check (on threads) runs another and writes the same bytes.
// Each test needs a process whose other tests did not keep the libraries loaded:
// CTest runs each alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Isogon32.h"
#include "KVRCMP40.h"
#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "WEQ40.h"
#include "testing/host_library.h"
#include "testing/location_files.h"
#include "testing/netgen.h"
#include "testing/netgen_msr_source.h"
#include "testing/temp_folders.h"
#include "testing/small_host_network.h"

namespace kvr::test {
namespace {

const char *const kLibraries[] = {"WEQ40", "KVRLIB40", "KVRDIS40", "KVRCMP40", "Isogon32"};

std::string LibraryPath(const std::string &name) { return std::string(KVR_LIB_DIR) + "/" + name + ".so"; }

// The libraries of `names` that /proc/self/maps still shows.
std::vector<std::string> MappedLibraries(const std::vector<std::string> &names) {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> mapped;
    for (std::string line; std::getline(maps, line);)
        for (const std::string &name : names)
            if (line.size() >= name.size() + 4 && line.compare(line.size() - name.size() - 4, std::string::npos,
                                                               "/" + name + ".so") == 0)
                mapped.insert(name);
    return {mapped.begin(), mapped.end()};
}

// The process's threads: id and name.
std::map<int, std::string> Threads() {
    std::map<int, std::string> threads;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads[std::stoi(entry.path().filename().string())] = name;
    }
    return threads;
}

// Threads now alive that were not at `before`, as "id (name)".
std::vector<std::string> NewThreads(const std::map<int, std::string> &before) {
    std::vector<std::string> added;
    for (const auto &[id, name] : Threads())
        if (before.count(id) == 0) added.push_back(std::to_string(id) + " (" + name + ")");
    return added;
}

// The threads of this process settle: a thread that returned may still be
// leaving the kernel's list for a moment.
std::vector<std::string> NewThreadsSettled(const std::map<int, std::string> &before) {
    std::vector<std::string> added = NewThreads(before);
    for (int wait = 0; wait < 100 && !added.empty(); ++wait) {
        usleep(10000);
        added = NewThreads(before);
    }
    return added;
}

std::string Joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}


// An export of a loaded library by its declared name: EXPORT(dis_, KVR_DIS_CalcRoute)(...).
#define EXPORT(library, name) (reinterpret_cast<decltype(&name)>(Need((library), #name)))

class HostUnload : public weq::test::TempFoldersTest {
protected:
    static void *Need(const LoadedLibrary &library, const char *name) {
        void *symbol = library.Symbol(name);
        if (symbol == nullptr) ADD_FAILURE() << "no export " << name;
        return symbol;
    }

    // A generated network as MSR sources with section shapes, built by the loaded
    // KVRCMP40 into the folder it returns.
    std::string BuildNetwork(const LoadedLibrary &cmp) {
        netgen::Options options;
        options.points = 900;
        options.seed = 17;
        options.msrLayout = true;
        const netgen::Network network = netgen::Generate(options);
        const netgen::Extras extras = netgen::GenerateExtras(network, options);
        const std::string sources = Path("sources"), folder = Path("network");
        std::filesystem::create_directories(sources);
        std::filesystem::create_directories(folder);
        netgen::MsrSourceFiles files;
        EXPECT_TRUE(netgen::WriteMsrSources(network, extras, options, {true, {}}, sources, folder, &files));
        EXPECT_EQ(EXPORT(cmp, KVR_CMP_BuildRoadNetworks400)(nullptr, files.settings.c_str()), 1);
        EXPECT_TRUE(std::filesystem::exists(folder + "/shapedbl.idx"));
        return folder;
    }

    // The host's settings let a range check of a large input spread over threads.
    void AllowRangeThreads() {
        const std::string settings = CompanyLocal() + "/Velmoran";
        std::filesystem::create_directories(settings);
        weq::test::WriteText(settings + "/LocalIni.ini", "[SYSTEM]\r\nRANGETHREADS=6\r\n");
    }

    // An input of the range check of at least `bytes`, the nodes of the loaded
    // network in turn, some lines naming no node.
    std::string RangeInput(const LoadedLibrary &lib, size_t bytes) {
        const int32_t nodes = EXPORT(lib, KVR_DDIJ_GetNodeNumber)();
        EXPECT_GT(nodes, 100);
        std::string text;
        for (int32_t k = 0; text.size() < bytes && nodes > 0; ++k) {
            const double code = EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(static_cast<int32_t>((k * 7919LL) % nodes));
            char line[64];
            std::snprintf(line, sizeof line, k % 97 == 0 ? "\"%d\",%d9\r\n" : "\"%d\",%d\r\n", PrefOf(code), IdOf(code));
            text += line;
        }
        const std::string path = Path("range_in.csv");
        weq::test::WriteText(path, text);
        return path;
    }

    // A search from the first node, and as the limit the time to a node in the
    // middle of the numbering, so that some nodes are within it and some beyond.
    int32_t SearchForTheRange(const LoadedLibrary &lib, const LoadedLibrary &dis) {
        const double origin = EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(0);
        EXPECT_EQ(EXPORT(dis, KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0), 1);
        const int32_t nodes = EXPORT(lib, KVR_DDIJ_GetNodeNumber)();
        const double middle = EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(nodes / 2);
        return EXPORT(dis, KVR_DIS_GetCalcDSecTime)(PrefOf(middle), IdOf(middle));
    }
};

TEST_F(HostUnload, FiveLibrariesLeaveNoMappingNorThreadAfterDlclose) {
    const std::vector<std::string> names(std::begin(kLibraries), std::end(kLibraries));
    ASSERT_EQ(Joined(MappedLibraries(names)), "") << "loaded before the test: run it alone";
    const std::map<int, std::string> before = Threads();
    {
        LoadedLibrary weq(LibraryPath("WEQ40"), LoadedLibrary::kUnloadable);
        LoadedLibrary lib(LibraryPath("KVRLIB40"), LoadedLibrary::kUnloadable);
        LoadedLibrary dis(LibraryPath("KVRDIS40"), LoadedLibrary::kUnloadable);
        LoadedLibrary cmp(LibraryPath("KVRCMP40"), LoadedLibrary::kUnloadable);
        LoadedLibrary isogon(LibraryPath("Isogon32"), LoadedLibrary::kUnloadable);
        for (const LoadedLibrary *l : {&weq, &lib, &dis, &cmp, &isogon}) ASSERT_TRUE(l->IsLoaded()) << dlerror();

        // The toolkit: a page block and a log line.
        void *block = EXPORT(weq, WEQ_AllocMem)(1 << 20);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(EXPORT(weq, WEQ_FreeMem)(block), 1);
        EXPECT_EQ(EXPORT(weq, WEQ_SaveLocalLog)("TEST\\UNLOAD", "a line", 1), 1);

        // A polygon of Isogon32.
        double xy[12] = {139, 35, 139, 35.2, 139.2, 35.2, 139.2, 35, 139.1, 35.1, -9, -9};
        int32_t count = 5;
        EXPECT_EQ(EXPORT(isogon, PLGN_CreatePolygon)(&count, xy), 1);

        // The network built by KVRCMP40 and loaded through KVRDIS40 (files mode).
        const std::string folder = BuildNetwork(cmp);
        ASSERT_EQ(EXPORT(dis, KVR_DIS_SetWorkDir)(folder.c_str()), 1);
        ASSERT_EQ(EXPORT(dis, KVR_DIS_LoadRoadNetworks)(), 1);
        ASSERT_EQ(EXPORT(dis, KVR_DIS_IsDetailRouteExist)(), 1);

        // A route to the farthest node, its node and link lists in pages, its detail MIF.
        const int32_t nodes = EXPORT(lib, KVR_DDIJ_GetNodeNumber)();
        const double from = EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(0);
        double to = from;
        ASSERT_EQ(EXPORT(dis, KVR_DIS_CalcFullRoute)(PrefOf(from), IdOf(from), 0), 1);
        for (int32_t k = 0, farthest = 0; k < nodes; ++k) {
            const double code = EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(k);
            const int32_t time = EXPORT(dis, KVR_DIS_GetCalcDSecTime)(PrefOf(code), IdOf(code));
            if (time > farthest) farthest = time, to = code;
        }
        ASSERT_EQ(EXPORT(dis, KVR_DIS_CalcRoute)(PrefOf(from), IdOf(from), PrefOf(to), IdOf(to), 0), 1);
        int listed = 0;
        for (const auto list : {EXPORT(dis, KVR_DIS_GetCalcRouteNode), EXPORT(dis, KVR_DIS_GetCalcRouteLink)}) {
            double page[8];
            int32_t result = 1;
            for (int32_t further = 0; result == 1; further = 1) {
                int32_t room = 4;
                result = list(PrefOf(to), IdOf(to), &room, page, further);
                listed += room;
            }
            EXPECT_EQ(result, 0);
        }
        EXPECT_GT(listed, 4);
        const std::string mif = Path("route.mif");
        EXPECT_EQ(EXPORT(dis, KVR_DIS_GetCalcRouteDetailMIF)(PrefOf(to), IdOf(to), mif.c_str()), 1);
        EXPECT_GT(std::filesystem::file_size(mif), 100u);

        // A range check of a large input, spread over threads.
        AllowRangeThreads();
        const int32_t limit = SearchForTheRange(lib, dis);
        const std::string in = RangeInput(lib, 160 * 1024), out = Path("range_out.csv");
        EXPECT_GE(std::filesystem::file_size(in), 128u * 1024);
        const int32_t within = EXPORT(dis, KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), limit, 0, 1);
        EXPECT_GT(within, 0);
        EXPECT_GT(std::filesystem::file_size(out), std::filesystem::file_size(in));

        // A table make of the default object on its threads.
        const std::string tables = Path("tables");
        std::filesystem::create_directories(tables);
        std::vector<LocationRecord> locations;
        for (int32_t k = 0; k < 40; ++k)
            locations.push_back(MakeLocation("G", std::to_string(k).c_str(),
                                             EXPORT(lib, KVR_DDIJ_GetRealNodeCode)(k * (nodes / 40))));
        WriteLocations(tables + "/location.iff", locations);
        ASSERT_EQ(EXPORT(lib, KVR_ADMN_SetDijWorkDir)(tables.c_str()), 1);
        EXPECT_EQ(EXPORT(lib, KVR_SDIJ_MakeTablesEx)(nullptr, 0x4001, 0, 0), 1);
        EXPECT_GT(std::filesystem::file_size(tables + "/timedij.tbl"), 40u * 40u * 4u);

        // Unloaded, then finalized: a call after Finalize would make a new default object.
        EXPECT_EQ(EXPORT(dis, KVR_DIS_UnloadRoadNetworks)(), 1);
        EXPECT_EQ(EXPORT(dis, KVR_DIS_Finalize)(), 1);
        for (LoadedLibrary *l : {&isogon, &cmp, &dis, &lib, &weq}) EXPECT_TRUE(l->Close()) << dlerror();
    }
    EXPECT_EQ(Joined(MappedLibraries(names)), "") << "still mapped after dlclose";
    EXPECT_EQ(Joined(NewThreadsSettled(before)), "") << "threads left by the libraries";
}

// The three libraries that keep no network between calls, on their own.
TEST_F(HostUnload, ToolkitBuilderAndPolygonLibrariesLeaveNothingAfterDlclose) {
    const std::vector<std::string> names = {"WEQ40", "KVRCMP40", "Isogon32"};
    ASSERT_EQ(Joined(MappedLibraries(names)), "") << "loaded before the test: run it alone";
    const std::map<int, std::string> before = Threads();
    {
        LoadedLibrary weq(LibraryPath("WEQ40"), LoadedLibrary::kUnloadable);
        LoadedLibrary cmp(LibraryPath("KVRCMP40"), LoadedLibrary::kUnloadable);
        LoadedLibrary isogon(LibraryPath("Isogon32"), LoadedLibrary::kUnloadable);
        for (const LoadedLibrary *l : {&weq, &cmp, &isogon}) ASSERT_TRUE(l->IsLoaded()) << dlerror();
        EXPECT_EQ(EXPORT(weq, WEQ_SaveLocalLog)("TEST\\UNLOAD", "a line", 1), 1);
        double xy[12] = {139, 35, 139, 35.2, 139.2, 35.2, 139.2, 35, 139.1, 35.1, -9, -9};
        int32_t count = 5;
        EXPECT_EQ(EXPORT(isogon, PLGN_CreatePolygon)(&count, xy), 1);
        BuildNetwork(cmp);
        for (LoadedLibrary *l : {&isogon, &cmp, &weq}) EXPECT_TRUE(l->Close()) << dlerror();
    }
    EXPECT_EQ(Joined(MappedLibraries(names)), "") << "still mapped after dlclose";
    EXPECT_EQ(Joined(NewThreadsSettled(before)), "") << "threads left by the libraries";
}

// A child forked after a large range check checks the same input again: it ends
// (no lock of the parent's threads holds it) and writes the parent's bytes.
TEST_F(HostUnload, ForkedChildChecksTheRangeWithTheSameBytes) {
    LoadedLibrary lib(LibraryPath("KVRLIB40"), LoadedLibrary::kUnloadable);
    LoadedLibrary dis(LibraryPath("KVRDIS40"), LoadedLibrary::kUnloadable);
    LoadedLibrary cmp(LibraryPath("KVRCMP40"), LoadedLibrary::kUnloadable);
    for (const LoadedLibrary *l : {&lib, &dis, &cmp}) ASSERT_TRUE(l->IsLoaded()) << dlerror();
    const std::string folder = BuildNetwork(cmp);
    AllowRangeThreads();
    ASSERT_EQ(EXPORT(dis, KVR_DIS_SetWorkDir)(folder.c_str()), 1);
    ASSERT_EQ(EXPORT(dis, KVR_DIS_LoadRoadNetworks)(), 1);
    const int32_t limit = SearchForTheRange(lib, dis);
    const std::string in = RangeInput(lib, 160 * 1024), out = Path("parent.csv"), child_out = Path("child.csv");
    const auto check = EXPORT(dis, KVR_DIS_IsInTheRange);
    const int32_t within = check(in.c_str(), out.c_str(), limit, 0, 1);
    ASSERT_GT(within, 0);

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(check(in.c_str(), child_out.c_str(), limit, 0, 1) == within ? 0 : 3);
    int status = 0;
    pid_t done = 0;
    for (int wait = 0; wait < 600 && done == 0; ++wait) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) usleep(100000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the forked child did not end within a minute";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's count differs";
    EXPECT_EQ(weq::test::ReadAll(child_out), weq::test::ReadAll(out));

    EXPECT_EQ(EXPORT(dis, KVR_DIS_UnloadRoadNetworks)(), 1);
    EXPECT_EQ(EXPORT(dis, KVR_DIS_Finalize)(), 1);
}

}  // namespace
}  // namespace kvr::test
