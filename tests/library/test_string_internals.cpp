// The string utilities' bounds on counts and occurrence numbers, at lengths no test text reaches.
#include <climits>
#include <optional>

#include <gtest/gtest.h>

#include "strings/TextRange.h"

namespace {

using velmora::ReachableOccurrence;

// For a text of length n, an occurrence index i is reachable when 0 ≤ i < n, or, counting from the
// end, when -n ≤ i < 0; for example, -1 fits in length 1 but -2 does not. A reachable index comes
// back unchanged. Indexes outside int range, and INT_MIN, give nullopt.
TEST(StringBounds, OccurrencesATextCannotHoldNeverReachBoost) {
    struct Case {
        long nIndex;
        int nLength;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {0, 1, 0},
        {-1, 1, -1},
        {1, 1, std::nullopt},
        {-2, 1, std::nullopt},
        {INT_MAX - 1, INT_MAX, INT_MAX - 1},
        {INT_MAX, INT_MAX, std::nullopt},
        {-INT_MAX, INT_MAX, -INT_MAX},
        {INT_MIN, INT_MAX, std::nullopt}, // Boost would negate it
        {LONG_MIN, 0, std::nullopt},
        {LONG_MAX, 3, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ReachableOccurrence(c.nIndex, c.nLength))
            << c.nIndex << " in " << c.nLength;
}

// A count below minus the length is clamped to minus the length. For example, LONG_MIN with length
// INT_MAX gives -INT_MAX, and -INT_MAX is left as it is.
TEST(StringBounds, CountsBelowMinusTheLengthStopThere) {
    EXPECT_EQ(-INT_MAX, velmora::BoundedCount(LONG_MIN, INT_MAX));
    EXPECT_EQ(-INT_MAX, velmora::BoundedCount(-INT_MAX, INT_MAX));
}

} // namespace
