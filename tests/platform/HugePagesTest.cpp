#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Resident pages of this process, in bytes.
[[maybe_unused]] size_t ResidentBytes() // unused where the sanitizer skips the tests
{
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

// The batch front end's later steps must take the pages its earlier buffers left: a block freed
// goes to the next one rather than back to the system, and the next one costs no new pages.
TEST(HugePages, AFreedLargeBufferIsUsedAgainByTheNextBlocks)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#else
    UseFreedMemoryAgain();
    constexpr size_t kBytes = size_t(64) << 20;
    {
        HugePageBuffer drawing(kBytes);
        std::memset(drawing.get(), 'x', kBytes);
    }
    const size_t before = ResidentBytes();
    // The blocks of a run's later steps, each touched whole, as the circle lines and the table are.
    std::vector<char> lines(size_t(24) << 20, 'a');
    std::vector<char> keys(size_t(32) << 20, 'b');
    HugePageBuffer table(size_t(4) << 20);
    std::memset(table.get(), 'c', size_t(4) << 20);
    const size_t after = ResidentBytes();
    EXPECT_LT(after, before + (size_t(8) << 20)) << "new pages: " << (after - before) / 1048576 << " MiB";
    EXPECT_EQ(lines[1000], 'a');
    EXPECT_EQ(keys.back(), 'b');
#endif
}

// Memory that must leave while the heap keeps the rest (the scan's helper's chunks, let go as
// they are joined) goes back to the system the moment it is freed.
TEST(HugePages, BlocksOfTheirOwnGoBackWhenFreedThoughTheHeapKeepsItsOwn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#else
    UseFreedMemoryAgain();
    const size_t before = ResidentBytes();
    {
        std::vector<char, OwnPagesAllocator<char>> chunk(size_t(48) << 20, 'k');
        EXPECT_GT(ResidentBytes(), before + (size_t(40) << 20));
    }
    EXPECT_LT(ResidentBytes(), before + (size_t(8) << 20));
#endif
}
