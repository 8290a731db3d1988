/*
 * Checks that Guarded hands back a returning body's value with no log, and turns an escaping
 * exception into the export's failure value plus one line in the module log. The fixture copies a
 * shared library into the test folder, loads it and attaches the toolkit to that library's module,
 * so LogEscapedException writes KvrGuard.log there. TearDown attaches the previous module again
 * before unloading. Three local functions shaped like exports cover an int32_t result, a pointer
 * result and no result.
 */
#include "utility/export_guard.h"

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/module.h"
#include "testing/temp_folders.h"
#include "utility/module_instance.h"

namespace weq {
namespace {

// The toolkit attached to a library copied into the test's folder, so that the
// library's module log lands there.
class ExportGuardTest : public test::TempFoldersTest {
protected:
    void SetUp() override {
        test::TempFoldersTest::SetUp();
        // Skipped rather than failed where the library to copy is absent.
        if (!std::filesystem::exists(kSource)) GTEST_SKIP() << "no library to copy";
        const std::string copy = root_ + "/KvrGuard.so";
        std::filesystem::copy_file(kSource, copy);
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        link_map *map = nullptr;
        ASSERT_EQ(dlinfo(handle_, RTLD_DI_LINKMAP, &map), 0);
        // Kept so TearDown can point the toolkit back; otherwise later tests would log through a
        // module that has been unloaded.
        previous_ = GetModuleInstance();
        WeqProcessAttach(plat::ModuleOf(reinterpret_cast<const void *>(map->l_addr)), kProcessAttach, nullptr);
        log_ = root_ + "/KvrGuard.log";
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            WeqProcessAttach(previous_, kProcessAttach, nullptr);
            dlclose(handle_);
        }
        test::TempFoldersTest::TearDown();
    }

    static constexpr const char *kSource = "/lib/x86_64-linux-gnu/libutil.so.1";
    void *handle_ = nullptr;
    HINSTANCE previous_ = nullptr;
    std::string log_;
};

// Kind 0 returns 7. Kinds 1 to 3 throw std::exception types, which the first handler takes. Kind 4
// throws an int, which only catch (...) takes.
int32_t ThrowingExport(int kind) {
    return Guarded(__func__, -1, [&]() -> int32_t {
        if (kind == 1) throw std::runtime_error("index out of range");
        // The out_of_range text comes from the standard library, so its check looks only for the
        // prefix.
        if (kind == 2) std::vector<int>(1).at(5);
        if (kind == 3) throw std::bad_alloc();
        if (kind == 4) throw 42;
        return 7;
    });
}

void *ThrowingPointerExport() {
    return Guarded(__func__, nullptr, [&]() -> void * { throw std::length_error("too long"); });
}

void ThrowingVoidExport(bool *reached) {
    // kNoResult is the only failure value the static_assert allows for a void body.
    Guarded(__func__, kNoResult, [&] {
        *reached = true;
        throw std::logic_error("no result");
    });
}

TEST_F(ExportGuardTest, AnEscapingExceptionBecomesTheFailureValueAndALogLine) {
    EXPECT_EQ(ThrowingExport(0), 7);
    EXPECT_FALSE(std::filesystem::exists(log_));  // a body that returns writes nothing

    struct Case {
        int kind;
        const char *line;
    } cases[] = {
        {1, "Exception in ThrowingExport: index out of range\r\n"},
        {3, "Exception in ThrowingExport: std::bad_alloc\r\n"},
        {4, "Exception in ThrowingExport: an exception of no standard type\r\n"},
    };
    for (const Case &c : cases) {
        // Removed before each case so ReadAll sees only that case's one CRLF-ended line.
        std::filesystem::remove(log_);
        EXPECT_EQ(ThrowingExport(c.kind), -1) << c.kind;
        EXPECT_EQ(test::ReadAll(log_), std::string("20171124 09:05:03.007 ") + c.line) << c.kind;
    }
    std::filesystem::remove(log_);
    EXPECT_EQ(ThrowingExport(2), -1);  // a library call's own exception
    EXPECT_NE(test::ReadAll(log_).find("Exception in ThrowingExport: "), std::string::npos);

    std::filesystem::remove(log_);
    EXPECT_EQ(ThrowingPointerExport(), nullptr);
    bool reached = false;
    ThrowingVoidExport(&reached);
    EXPECT_TRUE(reached);
    EXPECT_EQ(test::ReadAll(log_),
              "20171124 09:05:03.007 Exception in ThrowingPointerExport: too long\r\n"
              "20171124 09:05:03.007 Exception in ThrowingVoidExport: no result\r\n");
}

}  // namespace
}  // namespace weq
