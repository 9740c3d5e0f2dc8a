// Icon files: before the file library opens a file named *.ico, the reader sets the
// host's icon setting to "-2" (the largest, deepest image). The fixture holds a 16 × 16
// image first and a 48 × 48 one second; with the setting at "0" the library would pick
// the small one. The setting lives in the Windows directory, so it is saved and restored.
#include "imageio/readers.h"
#include "readertest.h"
#include "support/profile_setting.h"

namespace {

using readertest::Pixels;
using readertest::ReadPixels;
using readertest::ReadResult;

constexpr char kIni[] = "quorvin32.ini";

// The setting's text, "<absent>" when it is missing.
std::string IconSetting() {
  std::string text;
  return support::ReadProfileString("ICON", "Entry", kIni, &text) ? text : "<absent>";
}

class IconTest : public readertest::ReaderTest {
 private:
  support::SavedProfileString m_saved{"ICON", "Entry", kIni};
};

TEST_F(IconTest, IconNamesSetTheIconSettingBeforeTheFileIsOpened) {
  const std::vector<BYTE> ico = readertest::ReadBytes(readertest::Fixture("logo.ico"));
  ASSERT_FALSE(ico.empty());
  struct Case {
    const char* pszName;   // in the scratch directory; null: the bare name ".ico"
    bool bWrite;           // the file exists
    const char* pszSetting;
    int nSide;             // side of the image read, 0 for none
  } const cases[] = {
      {"LOGO.ICO", true, "-2", 48},
      {"missing.ico", false, "-2", 0},  // set even though the library cannot open it
      {"logo.icon", true, "0", 16},     // not an .ico name: the setting stays
      {nullptr, false, "0", 0},         // only the dot and the extension
  };
  for (const Case& c : cases) {
    const std::string path = c.pszName ? readertest::ScratchFile(c.pszName) : ".ico";
    SCOPED_TRACE(path);
    ASSERT_TRUE(WritePrivateProfileStringA("ICON", "Entry", "0", kIni));
    if (c.bWrite) readertest::WriteBytes(path, ico);
    ReadResult read;
    read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
    EXPECT_EQ(IconSetting(), c.pszSetting);
    if (!c.nSide) {
      EXPECT_EQ(read.hBuf, 0u);
      continue;
    }
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    const Pixels px = ReadPixels(read.hBuf);
    EXPECT_EQ(px.cx, c.nSide);
    EXPECT_EQ(px.cy, c.nSide);
  }
}

}  // namespace
