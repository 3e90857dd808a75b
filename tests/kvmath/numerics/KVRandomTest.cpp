/*
 * Checks that randu and randn are built on std::rand: reseeding with the same seed and replaying
 * the low 15 bits of each draw must reproduce every value exactly, and a long run must stay inside
 * the bounds those formulas allow.
 */
#include "numerics/KVRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace KVMath;

namespace {
// Repeats the draw the library is expected to make, masked to 15 bits so it runs from 0 to 32767.
int next15() { return std::rand() & 0x7FFF; }
} // namespace

TEST(KVRandom, RanduIsTheNext15BitValueOver32768)
{
    for (unsigned seed : {1u, 7u, 12345u}) {
        std::srand(seed);
        double got[50];
        for (double& g : got)
            g = randu();
        std::srand(seed);
        for (double g : got)
            EXPECT_EQ(g, next15() / 32768.0);
    }
}

TEST(KVRandom, RandnSumsTwelveValues)
{
    std::srand(99);
    double got[20];
    for (double& g : got)
        g = randn();
    std::srand(99);
    for (double g : got) {
        int sum = 0;
        for (int k = 0; k < 12; ++k)
            sum += next15();
        EXPECT_EQ(g, sum / 32768.0 - 6.0);
    }
}

TEST(KVRandom, RangesStayWithinTheirBounds)
{
    std::srand(3);
    for (int i = 0; i < 20000; ++i) {
        const double u = randu();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 32767.0 / 32768.0);
        const double z = randn();
        ASSERT_GE(z, -6.0);
        // Twelve draws of at most 32767/32768 each, minus 6, give the top bound; twelve zero draws
        // give the bottom bound of -6.
        ASSERT_LE(z, 12.0 * 32767.0 / 32768.0 - 6.0);
    }
}
