// The portable extended type must give the x87's bits for every operation the
// program uses. Where long double is the x87 format, each operation is run on
// both for random operands of every kind (signed zeros, denormals, the largest
// and smallest normals, infinities, NaNs, values that cancel or round to a
// tie) and the 80-bit patterns compared.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Extended.h"
#include "core/Numerics.h"

namespace earsight {
namespace {

using P = PortableExtended;

// Raw fields of an 80-bit value, compared as integers. Floating-point equality would take -0 for
// +0 and find a NaN unequal to itself; here each bit counts, a NaN's payload included.
struct Bits {
  uint16_t signExponent;
  uint64_t significand;
  bool operator==(const Bits&) const = default;
};

// Writes sign and exponent, a colon, then the significand, all in hex: 1.0 shows as
// 3fff:8000000000000000.
std::string Show(Bits b) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", b.signExponent, static_cast<unsigned long long>(b.significand));
  return text;
}

Bits Of(P value) { return {value.SignExponent(), value.Significand()}; }

// Operands drawn by kind, so that each special case comes up often.
class Operands {
 public:
  explicit Operands(uint64_t seed) : random_(seed) {}

  // Draws a sign, then one of twelve kinds; 8 to 11 fall to the default, so a third of the
  // operands are ordinary normals. The digest literals depend on this exact sequence of draws:
  // adding, dropping or reordering one changes every later operand of the run.
  P Next() {
    const bool negative = Draw(2) == 1;
    switch (Draw(12)) {
      case 0: return P::FromBits(negative, 0, 0);
      case 1: return P::FromBits(negative, 0, (Draw64() >> 1) >> Draw(63));  // denormal
      case 2: return P::FromBits(negative, 1, P::kIntegerBit | Draw64());  // smallest normals
      case 3: return P::FromBits(negative, 0x7ffe, P::kIntegerBit | Draw64());  // largest normals
      // A quarter of this kind are NaNs, the rest infinities. The shift keeps the random payload
      // below the quiet bit, which is set explicitly, so the NaNs drawn here are all quiet.
      case 4: return Draw(4) == 0 ? P::FromBits(negative, 0x7fff, P::kIntegerBit | P::kQuietBit | Draw64() >> 2)
                                  : P::Infinity(negative);
      case 5: {  // short significands: their products round to ties
        // The significand is odd and at most 33 bits long. Two of them multiply to an odd product
        // of up to 66 bits; one of 65 bits loses just its last bit, a 1, which is an exact tie in
        // a 64-bit significand.
        const int exponent = static_cast<int>(Draw(80)) - 40;
        return P::FromParts(negative, exponent, (Draw64() >> 31) | 1);
      }
      case 6:  // near a previous operand: sums cancel, or add half a unit exactly
        return Near(negative);
      case 7: return P::FromParts(negative, 0, Draw64() >> Draw(64));  // integers
      default: {
        // Exponents run from -80 to 79, so two operands can lie further apart than the 64 bits of
        // a significand, and the smaller then matters only for rounding. The exponent has its own
        // statement because the order in which arguments are evaluated is unspecified, and the
        // draws must come in one order everywhere.
        const uint16_t exponent = static_cast<uint16_t>(P::kBias - 80 + Draw(160));
        return Remember(P::FromBits(negative, exponent, P::kIntegerBit | Draw64()));
      }
    }
  }

  uint64_t Draw64() { return random_(); }
  // Gives 0 to n - 1; n must not be 0. A plain remainder is used because the output of mt19937_64
  // is fixed by the standard while that of the library's distributions is not, and the digests
  // need the same operands on every machine.
  uint64_t Draw(uint64_t n) { return random_() % n; }

 private:
  // Called for ordinary normals only, so the value Near builds on is the latest of those, not a
  // zero, infinity or NaN drawn since.
  P Remember(P value) {
    last_ = value;
    return value;
  }
  // Step 0 repeats the magnitude under a fresh sign, so a sum cancels to zero or doubles. Step 1
  // changes at most the low 24 bits, so a difference loses its leading bits. Step 2 gives 1/2 or
  // 3/2 of a unit in the last place, step 3 gives 1/4 or 3/4, which lands sums on a tie or to
  // either side of it.
  P Near(bool negative) {
    const uint64_t step = Draw(4);
    uint64_t significand = last_.Significand();
    if (step == 0) return P::FromBits(negative, last_.Exponent(), significand);
    if (step == 1) return P::FromBits(negative, last_.Exponent(), significand ^ (Draw64() >> (40 + Draw(24))));
    // Half or a quarter of the last place of the previous operand.
    return P::FromParts(negative, static_cast<int>(last_.Exponent()) - P::kBias - 63 - static_cast<int>(step - 1),
                        1 + 2 * Draw(2));
  }

  std::mt19937_64 random_;
  // A normal value to start from, as Near may be drawn before anything has been remembered.
  P last_ = P(1.0);
};

// A digest of the bits of 50000 results of each operation on operands drawn
// as below. Where the x87 is at hand the same digest is taken of its results
// too, so the literal is the x87's; elsewhere the portable type must match it.
uint64_t Digest(const std::function<P(P, P)>& operation, uint64_t seed) {
  Operands operands(seed);
  uint64_t digest = 1469598103934665603u;
  for (int i = 0; i < 50000; ++i) {
    // Two operands are drawn even for operations that ignore the second. The declarators are
    // evaluated left to right, so a is drawn before b.
    const P a = operands.Next(), b = operands.Next();
    const P r = operation(a, b);
    // Multiplying by an odd number modulo 2^64 can be undone, so a difference brought in by one
    // result is not lost while later results agree. The order of the results counts as well.
    digest = (digest ^ r.Significand()) * 1099511628211u;
    digest = (digest ^ r.SignExponent()) * 1099511628211u;
  }
  return digest;
}

struct DigestCase {
  const char* name;
  std::function<P(P, P)> operation;
  uint64_t digest;
};

// A row's position matters: it sets the seed, 1 for the first row, and picks the native operation
// of the same index in TheDigestsAreTheX87s. A row put in the middle would shift the seeds of
// those below it and their digests with them.
const DigestCase kDigests[] = {
    {"+", [](P a, P b) { return a + b; }, 105212255625345602u},
    {"-", [](P a, P b) { return a - b; }, 6789715521737731633u},
    {"*", [](P a, P b) { return a * b; }, 14376398430536557407u},
    {"/", [](P a, P b) { return a / b; }, 18147929924686269350u},
    {"sqrt", [](P a, P) { return Sqrt(a); }, 9600476631990394430u},
    {"nearbyint", [](P a, P) { return RoundEven(a); }, 14241481857256304033u},
    {"through double", [](P a, P) { return P(static_cast<double>(a)); }, 4309467213721248826u},
};

// Compares with stored literals and needs no native extended type, so it also runs where the
// comparisons under LDBL_MANT_DIG are compiled out.
TEST(PortableExtended, GivesTheX87sDigestOnEveryMachine) {
  uint64_t seed = 1;
  for (const DigestCase& c : kDigests) {
    EXPECT_EQ(Digest(c.operation, seed), c.digest) << c.name;
    ++seed;
  }
}

#if LDBL_MANT_DIG == 64

long double Native(P value) { return static_cast<long double>(value); }
// Native results come back through the portable type to be read as bits, so the conversions both
// ways must keep every bit for the comparisons below to mean anything.
Bits OfNative(long double value) { return Of(P(value)); }

struct BinaryCase {
  const char* name;
  std::function<long double(long double, long double)> native;
  std::function<P(P, P)> portable;
};

const BinaryCase kBinary[] = {
    {"+", [](long double a, long double b) { return a + b; }, [](P a, P b) { return a + b; }},
    {"-", [](long double a, long double b) { return a - b; }, [](P a, P b) { return a - b; }},
    {"*", [](long double a, long double b) { return a * b; }, [](P a, P b) { return a * b; }},
    {"/", [](long double a, long double b) { return a / b; }, [](P a, P b) { return a / b; }},
};

TEST(PortableExtended, ArithmeticGivesTheX87Bits) {
  for (const BinaryCase& c : kBinary) {
    // The hash of a name may differ between standard libraries, and so may the operands. That does
    // no harm here, as both results are computed on the spot and no literal depends on them.
    Operands operands(std::hash<std::string>{}(c.name));
    for (int i = 0; i < 400000; ++i) {
      const P a = operands.Next(), b = operands.Next();
      const Bits expected = OfNative(c.native(Native(a), Native(b)));
      ASSERT_EQ(Of(c.portable(a, b)), expected)
          << Show(Of(a)) << " " << c.name << " " << Show(Of(b)) << " should be " << Show(expected);
    }
  }
}

struct UnaryCase {
  const char* name;
  std::function<long double(long double)> native;
  std::function<P(P)> portable;
};

// std::nearbyint follows the current rounding mode, so its row matches RoundEven only under the
// default, to nearest with ties to even.
const UnaryCase kUnary[] = {
    {"sqrt", [](long double a) { return std::sqrt(a); }, [](P a) { return Sqrt(a); }},
    {"trunc", [](long double a) { return std::trunc(a); }, [](P a) { return Trunc(a); }},
    {"nearbyint", [](long double a) { return std::nearbyint(a); }, [](P a) { return RoundEven(a); }},
    {"ceil", [](long double a) { return std::ceil(a); }, [](P a) { return Ceil(a); }},
    {"fabs", [](long double a) { return std::fabs(a); }, [](P a) { return Abs(a); }},
    {"negate", [](long double a) { return -a; }, [](P a) { return -a; }},
    {"through double", [](long double a) { return static_cast<long double>(static_cast<double>(a)); },
     [](P a) { return P(static_cast<double>(a)); }},
};

TEST(PortableExtended, UnaryOperationsAndRoundingToDoubleGiveTheX87Bits) {
  for (const UnaryCase& c : kUnary) {
    Operands operands(std::hash<std::string>{}(c.name));
    for (int i = 0; i < 400000; ++i) {
      P a = operands.Next();
      // Integers and halves near the rounding boundaries of the integer conversions.
      if (i % 4 == 0) {
        // The exponent is 0, -1 or -2, giving whole numbers, halves and quarters of every size up
        // to 64 bits. For example 5 with exponent -1 is 2.5, a tie that rounds to 2, while trunc
        // gives 2 and ceil 3.
        const int exponent = -static_cast<int>(operands.Draw(3));
        a = P::FromParts(a.Negative(), exponent, operands.Draw64() >> operands.Draw(64));
      }
      const Bits expected = OfNative(c.native(Native(a)));
      ASSERT_EQ(Of(c.portable(a)), expected) << c.name << " " << Show(Of(a)) << " should be " << Show(expected);
    }
  }
}

TEST(PortableExtended, TheDigestsAreTheX87s) {
  // Must hold one operation for each row of kDigests, in the same order, since the loop below
  // takes its length from kDigests and indexes both.
  const std::function<long double(long double, long double)> native[] = {
      [](long double a, long double b) { return a + b; },
      [](long double a, long double b) { return a - b; },
      [](long double a, long double b) { return a * b; },
      [](long double a, long double b) { return a / b; },
      [](long double a, long double) { return std::sqrt(a); },
      [](long double a, long double) { return std::nearbyint(a); },
      [](long double a, long double) { return static_cast<long double>(static_cast<double>(a)); },
  };
  uint64_t seed = 1;
  for (size_t i = 0; i < std::size(kDigests); ++i, ++seed) {
    const auto& operation = native[i];
    EXPECT_EQ(Digest([&operation](P a, P b) { return P(operation(Native(a), Native(b))); }, seed), kDigests[i].digest)
        << kDigests[i].name;
  }
}

TEST(PortableExtended, ComparisonsAgreeWithTheX87) {
  Operands operands(5);
  for (int i = 0; i < 400000; ++i) {
    // Every eighth pair is a value and its negation, which brings up +0 against -0, equal despite
    // their different bits, and infinities of opposite sign.
    const P a = operands.Next(), b = i % 8 == 0 ? -a : operands.Next();
    const long double x = Native(a), y = Native(b);
    // With a NaN on either side, the first five comparisons must be false and != true, so >=
    // cannot be written as the negation of <.
    ASSERT_EQ(a < b, x < y) << Show(Of(a)) << " < " << Show(Of(b));
    ASSERT_EQ(a <= b, x <= y) << Show(Of(a)) << " <= " << Show(Of(b));
    ASSERT_EQ(a > b, x > y) << Show(Of(a)) << " > " << Show(Of(b));
    ASSERT_EQ(a >= b, x >= y) << Show(Of(a)) << " >= " << Show(Of(b));
    ASSERT_EQ(a == b, x == y) << Show(Of(a)) << " == " << Show(Of(b));
    ASSERT_EQ(a != b, x != y) << Show(Of(a)) << " != " << Show(Of(b));
  }
}

TEST(PortableExtended, DoublesAndIntegersConvertAsOnTheX87) {
  std::mt19937_64 random(9);
  for (int i = 0; i < 400000; ++i) {
    // Any bit pattern: denormals, infinities and NaNs (signalling ones too) included.
    uint64_t bits = random();
    // The mask clears the eleven exponent bits and keeps sign and fraction; the next line sets all
    // eleven. When i is a multiple of 21 both apply, and the second decides.
    if (i % 3 == 0) bits &= 0x800fffffffffffff;  // denormals and zeros
    if (i % 7 == 0) bits |= 0x7ff0000000000000;  // infinities and NaNs
    double d;
    std::memcpy(&d, &bits, sizeof d);
    ASSERT_EQ(Of(P(d)), OfNative(static_cast<long double>(d))) << std::hex << bits;

    // The shift varies the magnitude from the full 64 bits down to 0 or -1. Every int64_t fits the
    // 64-bit significand, so these conversions are exact.
    const int64_t wide = static_cast<int64_t>(random()) >> (random() % 64);
    ASSERT_EQ(Of(P(wide)), OfNative(static_cast<long double>(wide))) << wide;
    const int32_t narrow = static_cast<int32_t>(random());
    ASSERT_EQ(Of(P(narrow)), OfNative(static_cast<long double>(narrow))) << narrow;
    const uint16_t level = static_cast<uint16_t>(random());
    ASSERT_EQ(Of(P(level)), OfNative(static_cast<long double>(level))) << level;
  }
  // Tested by name because its magnitude, 2^63, has no positive int64_t, and a random draw would
  // hardly ever hit it.
  ASSERT_EQ(Of(P(INT64_MIN)), OfNative(static_cast<long double>(INT64_MIN)));
}

TEST(PortableExtended, IntegersComeBackFromTheirValues) {
  Operands operands(13);
  for (int i = 0; i < 400000; ++i) {
    const P a = Trunc(operands.Next());
    // Casting a NaN, an infinity or a value outside the range to int64_t is undefined in C++, so
    // such operands are skipped. The range is lopsided: 2^63 is left out, -2^63 stays in.
    if (!a.IsFinite() || a >= kInt64Limit || a < -kInt64Limit) continue;
    ASSERT_EQ(IntegralToInt64(a), static_cast<int64_t>(Native(a))) << Show(Of(a));
  }
  EXPECT_EQ(IntegralToInt64(-P(kInt64Limit)), INT64_MIN);
}

#endif  // LDBL_MANT_DIG == 64

// The checked operations of the program, in whichever type it computes: the
// error, or the value, that each gives.
TEST(CheckedOperations, RaiseTheProgramsErrors) {
  const Ext nan = Ext(0) / Ext(0);  // at run time: no constant folding decides it
  // Both lie within the extended range but outside that of double: 2^13000 is far above the
  // largest double, below 2^1024, and 2^-16445 is the smallest extended denormal. Storing the
  // first must raise an overflow, storing the second quietly gives 0.
  const Ext huge = ExtConstant(1, 13000), tiny = ExtConstant(1, -16445);
  // The outcome is either the error's text or the value printed. 0.5 + 2^-60 needs 60 significant
  // bits: extended precision keeps it just above the tie and it rounds to 1, whereas a double
  // would hold 0.5 and round to 0. In the last row -2^26000 overflows to minus infinity before it
  // is rounded.
  struct Case {
    const char* name;
    std::function<double()> operation;
    std::string outcome;
  } const cases[] = {
      {"0/0", [] { return static_cast<double>(DivideChecked(0, 0)); }, "Invalid floating point operation"},
      {"1/0", [] { return static_cast<double>(DivideChecked(1, 0)); }, "Floating point division by zero"},
      {"-1/-0", [] { return static_cast<double>(DivideChecked(-1, -0.0)); }, "Floating point division by zero"},
      {"NaN/0", [&] { return static_cast<double>(DivideChecked(nan, 0)); }, "Invalid floating point operation"},
      {"1/3", [] { return StoreDouble(DivideChecked(1, 3)); }, "0.33333333333333331"},
      {"store 2^13000", [&] { return StoreDouble(huge); }, "Floating point overflow"},
      {"store -2^13000", [&] { return StoreDouble(-huge); }, "Floating point overflow"},
      {"store NaN", [&] { return StoreDouble(nan); }, "Invalid floating point operation"},
      {"store the smallest denormal", [&] { return StoreDouble(tiny); }, "0"},
      {"trunc 2^63", [] { return static_cast<double>(TruncChecked(kInt64Limit)); }, "Invalid floating point operation"},
      {"trunc -2^63", [] { return static_cast<double>(TruncChecked(-kInt64Limit)); }, "-9.2233720368547758e+18"},
      {"trunc -3.75", [] { return static_cast<double>(TruncChecked(-3.75)); }, "-3"},
      {"trunc NaN", [&] { return static_cast<double>(TruncChecked(nan)); }, "Invalid floating point operation"},
      {"round 2.5", [] { return static_cast<double>(RoundEvenChecked(2.5)); }, "2"},
      {"round -3.5", [] { return static_cast<double>(RoundEvenChecked(-3.5)); }, "-4"},
      {"round 0.5 + 2^-60", [] { return static_cast<double>(RoundEvenChecked(Ext(0.5) + ExtConstant(1, -60))); }, "1"},
      {"round -inf", [&] { return static_cast<double>(RoundEvenChecked(-huge * huge)); }, "Invalid floating point operation"},
  };
  for (const Case& c : cases) {
    std::string outcome;
    try {
      char text[32];
      // The operation runs while the arguments are evaluated, so if it throws, outcome is set by
      // the handler alone. Seventeen digits tell any two doubles apart.
      std::snprintf(text, sizeof text, "%.17g", c.operation());
      outcome = text;
    } catch (const FloatError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace earsight
