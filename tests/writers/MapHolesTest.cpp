// The hole map's compact store: every hole reads back as the doubles it was given, held as
// thousandths (one radius for each run of equal ones) while that is exact and as doubles
// from the first hole that is not.
#include "writers/HoleMapData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Case {
    const char* what;
    std::vector<MapHole> holes;
    bool inThousandths;
};

TEST(MapHoles, ReadBackExactlyAsGiven)
{
    const std::vector<Case> cases = {
        {"holes of a run's table",
         {{10, 20, 2.5}, {-40.125, -0.001, 0.4}, {7, 8, 0.4}, {2147483.647, -2147483.647, 1250.125}, {1, 2, 2.5}},
         true},
        {"beyond 32 bits of thousandths", {{10, 20, 2.5}, {3000000, -7.5, 3}, {1, 2, 3}}, false},
        {"not whole thousandths", {{10, 20, 2.5}, {0.0005, 1, 1}}, false},
        {"minus zero", {{10, 20, 2.5}, {-0.0, 1, 1}}, false},
        {"not a number", {{std::nan(""), 1, 1}}, false},
    };
    for (const Case& c : cases) {
        MapHoles holes;
        for (const MapHole& h : c.holes)
            holes.push_back(h);
        EXPECT_EQ(holes.InThousandths(), c.inThousandths) << c.what;
        ASSERT_EQ(holes.size(), c.holes.size()) << c.what;
        size_t k = 0;
        for (const MapHole& h : holes) {
            const MapHole& want = c.holes[k++];
            for (const auto& [got, given] : {std::pair{h.x, want.x}, std::pair{h.y, want.y}, std::pair{h.r, want.r}}) {
                if (std::isnan(given))
                    EXPECT_TRUE(std::isnan(got)) << c.what;
                else
                    EXPECT_TRUE(got == given && std::signbit(got) == std::signbit(given)) << c.what << ": " << got;
            }
        }
        if (c.inThousandths) {
            EXPECT_EQ(holes.Thousandths(1), (HoleRecord{400, -40125, -1})) << c.what;
        }
    }
}

} // namespace
