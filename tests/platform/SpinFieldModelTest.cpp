/*
 * Checks a numeric field whose text is what counts: the value is read from it, and the change
 * handler runs when it changes. SetValue clamps to the bounds, rounds to a whole number and pads
 * on the left, whereas SetText keeps what was typed, even beyond the bounds. Text that cannot be
 * read as a number gives the minimum. The tests take their settings from four sample fields and
 * run tables of cases through both directions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/SpinFieldModel.h"

namespace earsight {
namespace {

// The settings are, in order: minimum, maximum, step, starting value, whether only whole numbers
// are read, and the least width of the text. Equal bounds, as in TimeStep, mean no bounds at all.
SpinFieldModel::Settings Level() { return {0, 32767, 200, 20000, true, 0}; }
SpinFieldModel::Settings Volume() { return {0, 65535, 2000, 0, false, 2}; }
SpinFieldModel::Settings TimeStep() { return {0, 0, 100, 300, false, 2}; }
SpinFieldModel::Settings Multiplier() { return {1, 1024, 2, 32, false, 2}; }

// One row for SetValue: the value goes in and the text must match to the character, padding
// included.
struct SetCase {
  const char* name;
  SpinFieldModel::Settings settings;
  double value;
  const char* text;
};

class SpinFieldSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(SpinFieldSet, ClampsFormatsAndReadsBack) {
  const SetCase& c = GetParam();
  SpinFieldModel field(c.settings);
  field.SetValue(c.value);
  EXPECT_EQ(field.Text().toStdString(), c.text);
}

// Volume shows 0 as " 0" because its least width is 2, while 20000 is already wider and gets no
// blank. 32767.5 becomes "32768" even in a field that reads fractions, since setting always shows
// whole numbers. The lambda turns each row's name into the test's name, so names must be unique
// and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinFieldSet,
    ::testing::Values(SetCase{"LevelAboveMaximum", Level(), 40000, "32767"},
                      SetCase{"FrequencyBelowMinimum", {1, 20000, 10, 100, true, 0}, 0, "1"},
                      SetCase{"VolumeZeroIsPadded", Volume(), 0, " 0"},
                      SetCase{"VolumeAverage", Volume(), 20000, "20000"},
                      SetCase{"VolumeNegativeClamped", Volume(), -5, " 0"},
                      SetCase{"UnboundedTimeStepKeepsLargeValue", TimeStep(), 123456, "123456"},
                      SetCase{"UnboundedTimeStepKeepsNegative", TimeStep(), -3, "-3"},
                      SetCase{"MultiplierPadded", Multiplier(), 4, " 4"},
                      SetCase{"MultiplierClampedHigh", Multiplier(), 5000, "1024"},
                      SetCase{"MultiplierClampedLow", Multiplier(), 0, " 1"},
                      SetCase{"HalfRoundsAwayFromZero", Volume(), 32767.5, "32768"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpinFieldModel, ChangeHandlerRunsOnceAndOnlyWhenTheTextChanges) {
  SpinFieldModel field({1, 20000, 10, 100, true, 0});
  int changes = 0;
  double seen = 0;
  field.OnChange = [&] {
    ++changes;
    seen = field.Value();  // the new value is visible inside the handler
  };
  field.SetValue(400);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, 400);
  field.SetValue(400);
  EXPECT_EQ(changes, 1);
  field.SetValue(400.2);  // shows "400" again: no change
  EXPECT_EQ(changes, 1);
}

// A value the program sets is kept as a number, and must read back exactly as
// its text would if typed: the same value, the same change handler runs, for
// halves, negative zero, the bounds and what no text can hold.
TEST(SpinFieldModel, AValueSetReadsAsItsTextWouldWhenTyped) {
  const SpinFieldModel::Settings kinds[] = {Level(), Volume(), TimeStep(), Multiplier(),
                                            {0, 0, 1, 0, true, 0}};  // a whole-number field without bounds
  // Some of these hit an edge: -0.0 and -0.4 test the sign of zero, 65535.49 lies just over
  // Volume's maximum, and 0x1p63 is the first double too large for a signed 64-bit integer.
  const double values[] = {0, -0.0, -0.4, 0.5, -0.5, 2.5, 12.4999, 32767.5, 65535.49, 1e15 + 0.5, 0x1p63, -0x1p63,
                           1e300, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const SpinFieldModel::Settings& kind : kinds) {
    for (const double value : values) {
      // Both fields are new for each value and start from the same settings, so their handler
      // counts can be compared.
      SpinFieldModel set(kind), typed(kind);
      int setChanges = 0, typedChanges = 0;
      set.OnChange = [&] { ++setChanges; };
      typed.OnChange = [&] { ++typedChanges; };
      set.SetValue(value);
      typed.SetText(set.Text());
      const double read = set.Value(), parsed = typed.Value();
      // Compares bytes because == would treat 0.0 and -0.0 as equal and a NaN as different from
      // itself.
      EXPECT_EQ(std::memcmp(&read, &parsed, sizeof read), 0)
          << value << " in [" << kind.minimum << ", " << kind.maximum << "]: " << read << " against " << parsed;
      EXPECT_EQ(setChanges, typedChanges) << value;
      // Setting it again changes nothing, as the same text would not.
      set.SetValue(value);
      EXPECT_EQ(setChanges, typedChanges) << value;
    }
  }
}

TEST(SpinFieldModel, InitialValueRunsNoHandlerAndLoadKeepsLiteralText) {
  SpinFieldModel volume(Volume());
  int changes = 0;
  volume.OnChange = [&] { ++changes; };
  // Load takes the text as it stands, without padding it, and runs no handler even though one is
  // attached.
  volume.Load(QStringLiteral("0"));
  EXPECT_EQ(volume.Text(), QStringLiteral("0"));
  EXPECT_EQ(changes, 0);
  // The first program setting always changes the text ("0" -> " 0").
  volume.SetValue(0);
  EXPECT_EQ(volume.Text(), QStringLiteral(" 0"));
  EXPECT_EQ(changes, 1);
}

struct ReadCase {
  const char* name;
  SpinFieldModel::Settings settings;
  const char* text;
  double value;
};

class SpinFieldRead : public ::testing::TestWithParam<ReadCase> {};

// The comparison is exact: "150.9" must give the same double as the literal 150.9.
TEST_P(SpinFieldRead, ParsesTheText) {
  const ReadCase& c = GetParam();
  SpinFieldModel field(c.settings);
  field.SetText(QString::fromUtf8(c.text));
  EXPECT_EQ(field.Value(), c.value);
}

// A whole-number field treats "12.5" as unreadable and gives its minimum 0 instead of cutting it
// to 12. "nan" and "inf" count as unreadable as well, and 99999 stays above Level's maximum
// because reading does not clamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinFieldRead,
    ::testing::Values(ReadCase{"EmptyLevelReadsMinimum", Level(), "", 0},
                      ReadCase{"GarbageFrequencyReadsMinimum", {1, 20000, 10, 100, true, 0}, "abc", 1},
                      ReadCase{"TypedBeyondMaximumIsUnclamped", Level(), "99999", 99999},
                      ReadCase{"IntegerFieldRejectsFraction", Level(), "12.5", 0},
                      ReadCase{"RealFieldTakesFraction", TimeStep(), "150.9", 150.9},
                      ReadCase{"BlanksAroundAllowed", Multiplier(), " 4 ", 4},
                      ReadCase{"SingleBlankReadsMinimum", Multiplier(), " ", 1},
                      ReadCase{"NotANumberReadsMinimum", Multiplier(), "nan", 1},
                      ReadCase{"InfinityReadsMinimum", TimeStep(), "inf", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpinFieldModel, EmptyingAFieldRunsTheHandlerWithTheMinimum) {
  SpinFieldModel level(Level());
  // Starts at -1, which Level cannot give here, so a handler that never ran would be noticed.
  double seen = -1;
  level.OnChange = [&] { seen = level.Value(); };
  level.SetText(QString());
  EXPECT_EQ(seen, 0);
}

TEST(SpinFieldModel, StepsByItsIncrementWithinBounds) {
  SpinFieldModel volume(Volume());
  volume.SetValue(64000);
  // 64000 + 2000 would be 66000, so the step stops at 65535. The step back starts from that bound
  // and gives 63535, not 64000.
  volume.StepBy(1);
  EXPECT_EQ(volume.Value(), 65535);
  volume.StepBy(-1);
  EXPECT_EQ(volume.Value(), 63535);
  SpinFieldModel step(TimeStep());
  // Four steps down at once: 300 - 4 * 100 = -100.
  step.StepBy(-4);
  EXPECT_EQ(step.Value(), -100);  // no bounds
}

}  // namespace
}  // namespace earsight
