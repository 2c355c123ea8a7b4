#include "util/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Item(size_t k)
{
    return std::to_string(k) + (k % 7 == 0 ? "\r\n" : ",");
}

// Every count around the piece size: the pieces, formatted on two threads, are written in
// order and give the bytes of one go.
TEST(Parallel, PiecesAreWrittenInOrderAsOneText)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(99), size_t(100), size_t(101), size_t(250), size_t(5000)}) {
        std::string expected;
        for (size_t k = 0; k < count; ++k)
            expected += Item(k);
        std::string written;
        size_t writes = 0;
        FormatPiecesInOrder(
            count, 100,
            [](size_t begin, size_t end, std::string& out) {
                for (size_t k = begin; k < end; ++k)
                    out += Item(k);
            },
            [&](std::string& text) {
                written += text;
                ++writes;
            });
        EXPECT_EQ(written, expected) << count;
        EXPECT_EQ(writes, (count + 99) / 100) << count;
    }
}

// A failing write ends the call with its error once the helper has stopped; a failing piece
// on the helper ends it with that error, and nothing after the piece before it is written.
TEST(Parallel, AnErrorInEitherThreadGoesOnAfterTheHelperStopped)
{
    std::atomic<size_t> formatted{0};
    const auto format = [&](size_t begin, size_t end, std::string& out) {
        if (begin == 1300)
            throw std::runtime_error("piece 13");
        for (size_t k = begin; k < end; ++k)
            out += Item(k);
        ++formatted;
    };
    size_t writes = 0;
    EXPECT_THROW(FormatPiecesInOrder(100000, 100, format, [&](std::string&) {
                     if (++writes == 4)
                         throw std::runtime_error("disk full");
                 }),
                 std::runtime_error);
    EXPECT_EQ(writes, 4u);
    const size_t afterReturn = formatted.load();
    EXPECT_LT(afterReturn, 12u); // the helper stopped a few pieces ahead at most
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(formatted.load(), afterReturn); // and nothing runs on

    std::vector<size_t> sizes;
    try {
        FormatPiecesInOrder(100000, 100, format, [&](std::string& text) { sizes.push_back(text.size()); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "piece 13");
    }
    EXPECT_EQ(sizes.size(), 13u); // pieces 0 to 12
}

// Every job runs, and an error goes on only once the others have ended, the first job's first.
TEST(Parallel, RunTogetherWaitsForEveryJobBeforeTheError)
{
    std::atomic<int> ended{0};
    const auto slow = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ended;
    };
    try {
        RunTogether({slow, [] { throw std::runtime_error("second"); }, slow, [] { throw std::logic_error("fourth"); }});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "second");
        EXPECT_EQ(ended.load(), 2);
    }
    std::vector<int> done(5, 0);
    RunTogether({[&] { done[0] = 1; }, [&] { done[1] = 1; }, [&] { done[2] = 1; }, [&] { done[3] = 1; },
                 [&] { done[4] = 1; }});
    EXPECT_EQ(done, std::vector<int>(5, 1));
}

} // namespace
