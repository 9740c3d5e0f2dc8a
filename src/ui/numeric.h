// The text rules of the numeric offset fields, apart from any window.
#pragma once

enum class NumericText {
  kAccepted,    // a number in range, or the default value where the rules give it
  kOutOfRange,  // a number outside the lower and upper bound
  kNotANumber,
};

// Judges the text of a numeric field. With a non-strict check an empty text gives the
// default value without a range check. *pnValue receives the value only when the text is
// accepted.
NumericText EvaluateNumericText(const char* pszText, int nLow, int nHigh, int nDefault,
                                bool bStrict, int* pnValue);

// Characters a field needs for every value of the range: digits of the larger
// magnitude, and one for the sign when the range reaches below 0.
int NumericFieldChars(int nLow, int nHigh);

// The range of a user-defined offset along one side: every offset at which some of an
// image nImageSide pixels long lies on a screen nScreenSide pixels long, and never less
// than kOffsetFloor to kOffsetCeiling, the range of a screen of up to 2001 pixels.
constexpr int kOffsetFloor = -2000;
constexpr int kOffsetCeiling = 2000;
struct NumericRange {
  int nLow;
  int nHigh;
};
NumericRange OffsetRange(int nImageSide, int nScreenSide);
