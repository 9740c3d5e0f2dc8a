// The text rules of the numeric offset fields.
#include <gtest/gtest.h>

#include <climits>

#include "ui/numeric.h"

namespace {

constexpr NumericText OK = NumericText::kAccepted;
constexpr NumericText RANGE = NumericText::kOutOfRange;
constexpr NumericText NAN_ = NumericText::kNotANumber;
constexpr int kUnchanged = 4242;

struct Case {
  const char* text;
  int low, high, def;
  bool strict;
  NumericText result;
  int value;  // kUnchanged where nothing may be stored
};

TEST(NumericText, Rules) {
  const Case cases[] = {
      // Plain numbers, signs, bounds.
      {"12", -2000, 2000, 0, true, OK, 12},
      {"-12", -2000, 2000, 0, true, OK, -12},
      {"+7", -2000, 2000, 0, true, OK, 7},
      {"2000", -2000, 2000, 0, true, OK, 2000},
      {"-2000", -2000, 2000, 0, true, OK, -2000},
      {"3000", -2000, 2000, 0, true, RANGE, kUnchanged},
      {"-2001", -2000, 2000, 0, true, RANGE, kUnchanged},
      // Leading zeros, blanks and tabs around the number.
      {"0012", -2000, 2000, 0, true, OK, 12},
      {" \t 34 \t ", -2000, 2000, 0, true, OK, 34},
      {"7\t", -2000, 2000, 0, true, OK, 7},
      {"00-5", -2000, 2000, 0, true, OK, -5},
      {"000", -2000, 2000, 9, true, OK, 0},
      {"0", -2000, 2000, 9, true, OK, 0},
      // A zero followed only by blanks is skipped, so nothing remains: the default.
      {"0 ", -2000, 2000, 9, true, OK, 9},
      {"0\t\t", -2000, 2000, 9, true, OK, 9},
      {"   ", -2000, 2000, 9, false, OK, 9},
      {"-", -2000, 2000, 9, true, OK, 9},
      {"+", -2000, 2000, 9, true, OK, 9},
      // The default of a text with nothing left is range-checked ...
      {"   ", -2000, 2000, 9999, false, RANGE, kUnchanged},
      {"-", -2000, 2000, 9999, true, RANGE, kUnchanged},
      {"", -2000, 2000, 9999, true, RANGE, kUnchanged},
      {"", -2000, 2000, 5, true, OK, 5},
      // ... except for an empty field in a non-strict check.
      {"", -2000, 2000, 9999, false, OK, 9999},
      // Not numbers.
      {"-0", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"+0", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"abc", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"12abc", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"12 34", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"- 5", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"--5", -2000, 2000, 9, true, NAN_, kUnchanged},
      {"0x10", -2000, 2000, 9, true, NAN_, kUnchanged},
      // A non-negative lower bound reads the text unsigned: -5 compares as -5.
      {"-5", 0, 100, 9, true, RANGE, kUnchanged},
      {"50", 0, 100, 9, true, OK, 50},
      {"-0", 0, 100, 9, true, NAN_, kUnchanged},
      // Overflow saturates, far outside the range.
      {"99999999999", -2000, 2000, 9, true, RANGE, kUnchanged},
      {"-99999999999", -2000, 2000, 9, true, RANGE, kUnchanged},
      {"99999999999", 0, 100, 9, true, RANGE, kUnchanged},
      {"2147483647", INT_MIN, INT_MAX, 9, true, OK, INT_MAX},
  };
  for (const Case& c : cases) {
    int value = kUnchanged;
    EXPECT_EQ(EvaluateNumericText(c.text, c.low, c.high, c.def, c.strict, &value), c.result)
        << '"' << c.text << "\" in " << c.low << ".." << c.high << " strict " << c.strict;
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(NumericText, FieldLengthCoversTheRange) {
  struct {
    int low, high, chars;
  } cases[] = {
      {-2000, 2000, 5}, {0, 9, 1},       {0, 10, 2},       {-5, 3, 2},
      {-100, 50, 4},    {0, 9999, 4},    {0, 10000, 5},    {0, 2000000, 5},
      {-9, 9, 2},       {INT_MIN, 0, 6}, {-20000, 10, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumericFieldChars(c.low, c.high), c.chars) << c.low << ".." << c.high;
}

}  // namespace
