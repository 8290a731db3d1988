/*
 * Checks the uint16 clamp at its edges, counting one warning per held value, and checks whole-file
 * writes and record counts, including missing files and folders.
 */
#include "builder/work_io.h"

#include <gtest/gtest.h>

#include "testing/builder_test.h"

namespace kvr::test {
namespace {

TEST_F(BuilderTest, NumbersBeyondAFieldAreHeldAtItsBoundsWithAWarning) {
    struct Case {
        int64_t value;
        uint16_t stored;
        bool warned;
    } cases[] = {{0, 0, false}, {65535, 65535, false}, {70000, 65535, true}, {-1, 0, true}, {4464, 4464, false}};
    for (const Case &c : cases) {
        size_t before = LogCount("Warning: ");
        EXPECT_EQ(ClampToUint16(c.value, "LINK.CSV", 12, "length"), c.stored) << c.value;
        EXPECT_EQ(LogCount("Warning: ") - before, c.warned ? 1u : 0u) << c.value;
    }
    EXPECT_TRUE(LogHas("Warning: length of LINK.CSV row 12 is 70000, out of range; stored as 65535"));
}

TEST_F(BuilderTest, WholeFilesAndRecordCounts) {
    std::string path = folder_ + "/x.dat";
    std::string bytes(100, 'a');
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));
    // 100 bytes of 48-byte records give two whole records; the last 4 bytes are not counted.
    EXPECT_EQ(FileRecordCount(path, 48), 2);  // the partial record is not counted
    EXPECT_EQ(FileRecordCount(folder_ + "/none.dat", 48), 0);
    // A null buffer with size 0 still succeeds and leaves an empty file.
    ASSERT_TRUE(WriteWholeFile(path, nullptr, 0));
    EXPECT_EQ(Size("x.dat"), 0u);
    EXPECT_FALSE(WriteWholeFile(folder_ + "/no/such/folder/x.dat", bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace kvr::test
