// The portable sine and cosine: within one unit of the last place of the C
// library's extended ones, and the same bits on every machine.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "core/Extended.h"

namespace earsight {
namespace {

using P = PortableExtended;

// Pinned results: integer arithmetic gives them alike everywhere, so a build
// for another processor that computes otherwise fails here.
TEST(PortableSine, GivesThePinnedBits) {
  struct Case {
    P argument;
    bool cosine;
    uint16_t signExponent;
    uint64_t significand;
  } const cases[] = {
      {P(0.5), false, 0x3ffd, 0xf57743a2582f7f44},
      {P(1), false, 0x3ffe, 0xd76aa47848677021},
      {P(-2.5), false, 0xbffe, 0x9935786e7e558405},
      {P(1e6), false, 0xbffd, 0xb332592b46c33a4d},
      {P::FromParts(false, -62, 0xc90fdaa22168c235), false, 0xbfbe, 0xece675d1fc8f8cbb},  // pi, rounded up
      {P(1e18), false, 0xbffe, 0xfe333cc682e96d39},
      {P(0.7), true, 0x3ffe, 0xc3ccb294fcec951c},
      {P(-1e10), true, 0x3ffe, 0xdf84c480e498cc19},
      {P(3.0e-5), true, 0x3ffe, 0xfffffffe113842af},
  };
  for (const Case& c : cases) {
    const P result = c.cosine ? Cos(c.argument) : Sin(c.argument);
    EXPECT_EQ(result.SignExponent(), c.signExponent) << static_cast<double>(c.argument);
    EXPECT_EQ(result.Significand(), c.significand) << static_cast<double>(c.argument);
  }
}

TEST(PortableSine, SpecialArguments) {
  EXPECT_TRUE(Sin(P::Infinity(false)).IsNaN());
  EXPECT_TRUE(Cos(P::Infinity(true)).IsNaN());
  EXPECT_TRUE(Sin(P(0.0) / P(0.0)).IsNaN());
  EXPECT_EQ(Sin(P(-0.0)).SignExponent(), 0x8000);  // -0 stays -0
  EXPECT_EQ(Cos(P(-0.0)), P(1));
  const P tiny = P::FromParts(true, -143, 0x9abcdef012345678);
  EXPECT_EQ(Sin(tiny), tiny);
}

#if LDBL_MANT_DIG == 64

long double UnitInTheLastPlace(long double x) {
  const long double magnitude = std::fabs(x);
  return std::nextafter(magnitude, static_cast<long double>(INFINITY)) - magnitude;
}

TEST(PortableSine, IsWithinOneUnitOfTheCLibrarys) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> fraction(0, 1);
  // Arguments from 2^-40 to 2^62, and multiples of pi/2 where the reduction cancels most.
  for (int i = 0; i < 200000; ++i) {
    long double x = std::ldexp(static_cast<long double>(fraction(random)) + 1, static_cast<int>(random() % 103) - 40);
    if (i % 5 == 0) x = std::nearbyint(x / 1.5707963267948966L) * 1.5707963267948966L;
    if (i % 5 == 1) x = std::nearbyint(x / 0xc90fdaa22168c235p-63L) * 0xc90fdaa22168c235p-63L;
    if (i % 2 == 0) x = -x;
    const long double sine = static_cast<long double>(Sin(P(x))), cosine = static_cast<long double>(Cos(P(x)));
    ASSERT_LE(std::fabs(sine - sinl(x)), UnitInTheLastPlace(sinl(x))) << static_cast<double>(x);
    ASSERT_LE(std::fabs(cosine - cosl(x)), UnitInTheLastPlace(cosl(x))) << static_cast<double>(x);
  }
}

#endif

}  // namespace
}  // namespace earsight
