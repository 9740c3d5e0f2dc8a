#include "ui/numeric.h"

#include <cstdlib>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

NumericText EvaluateNumericText(const char* pszText, int nLow, int nHigh, int nDefault,
                                bool bStrict, int* pnValue) {
  if (!bStrict && pszText[0] == '\0') {
    *pnValue = nDefault;
    return NumericText::kAccepted;
  }

  // Blanks, tabs and leading zeros go; a zero only when something follows it, so that
  // a text of zeros keeps its last one.
  const char* p = pszText;
  while (IsBlank(*p) || (*p == '0' && p[1] != '\0')) ++p;

  long nValue = 0;
  if (*p == '\0' || ((*p == '+' || *p == '-') && p[1] == '\0')) {
    nValue = nDefault;
  } else {
    char* pEnd = nullptr;
    // With a bound that cannot be negative the text is read as unsigned; the result
    // is then compared as a signed 32-bit number, so "-5" stays -5 and out of range.
    nValue = nLow < 0 ? std::strtol(p, &pEnd, 10)
                      : static_cast<long>(std::strtoul(p, &pEnd, 10));
    if (nValue != 0) {
      while (IsBlank(*pEnd)) ++pEnd;
      if (*pEnd != '\0') return NumericText::kNotANumber;
    } else if (!(p[0] == '0' && p[1] == '\0')) {
      // A signed zero and text without digits are not numbers.
      return NumericText::kNotANumber;
    }
  }

  if (nValue < nLow || nValue > nHigh) return NumericText::kOutOfRange;
  *pnValue = static_cast<int>(nValue);
  return NumericText::kAccepted;
}

int NumericFieldChars(int nLow, int nHigh) {
  int nMagnitude = nHigh;
  // -nLow computed in 64 bits: the lowest int has no positive counterpart.
  if (nLow < 0 && -static_cast<long long>(nLow) > nHigh)
    nMagnitude = nLow == -2147483647 - 1 ? 2147483647 : -nLow;
  int nDigits = nMagnitude < 10 ? 1 : nMagnitude < 100 ? 2 : nMagnitude < 1000 ? 3
              : nMagnitude < 10000 ? 4 : 5;
  if (nLow < 0) ++nDigits;
  return nDigits;
}

NumericRange OffsetRange(int nImageSide, int nScreenSide) {
  // The image shows from x = 1 - side (its last column at the screen's left edge) to
  // x = screen - 1 (its first column at the right edge).
  const int nLow = nImageSide > 1 ? 1 - nImageSide : 0;
  const int nHigh = nScreenSide > 1 ? nScreenSide - 1 : 0;
  return {nLow < kOffsetFloor ? nLow : kOffsetFloor, nHigh > kOffsetCeiling ? nHigh : kOffsetCeiling};
}
