// Wide paths in the narrow form of the ANSI code page (1252 here): a path is spelled only
// when it converts back unchanged, and a folder in another script is reached through its
// short form.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "testenv.h"
#include "wallrules/narrow_path.h"

namespace {

using wallrules::SpellInAnsiCodePage;
using wallrules::SpellShortFormInAnsiCodePage;
using wallrules::WidenFromAnsiCodePage;

class NarrowPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written for code page 1252";
  }
};

// A folder of the test's own under the build tree, by its wide path, gone afterwards.
class WideFolder {
 public:
  explicit WideFolder(const std::wstring& name) {
    wchar_t wszBase[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, testenv::BinaryDir().c_str(), -1, wszBase, MAX_PATH);
    m_path = std::wstring(wszBase) + L"\\" + name;
    RemoveDirectoryW(m_path.c_str());
    m_bMade = CreateDirectoryW(m_path.c_str(), nullptr) != 0;
  }
  ~WideFolder() { RemoveDirectoryW(m_path.c_str()); }
  WideFolder(const WideFolder&) = delete;
  WideFolder& operator=(const WideFolder&) = delete;

  bool Made() const { return m_bMade; }
  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
  bool m_bMade = false;
};

TEST_F(NarrowPathTest, OnlyTextThatConvertsBackUnchangedIsSpelled) {
  struct Case {
    const char* pszCase;
    std::wstring text;
    const char* pszSpelled;  // null: not spelled
  } const cases[] = {
      {"plain", L"C:\\windows\\wall.bmp", "C:\\windows\\wall.bmp"},
      {"accented letter of the code page", L"C:\\caf\u00e9\\w.bmp", "C:\\caf\xe9\\w.bmp"},
      {"punctuation of the code page", L"C:\\a\u2013b", "C:\\a\x96" "b"},
      // The system would write "c" for it (best fit): another file.
      {"letter with only a look-alike", L"C:\\\u0109a", nullptr},
      {"Cyrillic", L"C:\\\u0442\u0435\u0441\u0442", nullptr},
      {"CJK", L"C:\\\u7528\u6237\\w.bmp", nullptr},
      {"longer than the buffer", L"C:\\" + std::wstring(300, L'a'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    char sz[MAX_PATH];
    std::memset(sz, 'z', sizeof sz);
    const bool bSpelled = SpellInAnsiCodePage(c.text.c_str(), sz, sizeof sz);
    EXPECT_EQ(bSpelled, c.pszSpelled != nullptr);
    EXPECT_STREQ(sz, c.pszSpelled ? c.pszSpelled : "");
  }
}

TEST_F(NarrowPathTest, AFolderInAnotherScriptIsReachedThroughItsShortForm) {
  WideFolder folder(L"\u041f\u0430\u043f\u043a\u0430 \u7528\u6237 narrow_path_test");
  ASSERT_TRUE(folder.Made()) << "Wine needs a UTF-8 locale (LANG=C.UTF-8) for such a name";
  char szLong[MAX_PATH];
  EXPECT_FALSE(SpellInAnsiCodePage(folder.Path().c_str(), szLong, MAX_PATH));

  char szShort[MAX_PATH];
  ASSERT_TRUE(SpellShortFormInAnsiCodePage(folder.Path().c_str(), szShort, MAX_PATH));
  // A file made through the narrow short form is the one the wide name shows.
  const std::string file = std::string(szShort) + "\\through-short.bmp";
  const HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
  CloseHandle(h);
  const std::wstring wide = folder.Path() + L"\\through-short.bmp";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(wide.c_str()));

  // Without the folder there is no short form either.
  const std::wstring missing = folder.Path() + L"\\\u043d\u0435\u0442";
  std::memset(szShort, 'z', sizeof szShort);
  EXPECT_FALSE(SpellShortFormInAnsiCodePage(missing.c_str(), szShort, MAX_PATH));
  EXPECT_STREQ(szShort, "");
}

TEST_F(NarrowPathTest, NarrowTextWidensInTheCodePage) {
  wchar_t wsz[MAX_PATH];
  ASSERT_TRUE(WidenFromAnsiCodePage("C:\\caf\xe9\\w.bmp", wsz, MAX_PATH));
  EXPECT_EQ(std::wstring(wsz), L"C:\\caf\u00e9\\w.bmp");
  EXPECT_FALSE(WidenFromAnsiCodePage("C:\\too long", wsz, 5));
  EXPECT_EQ(wsz[0], L'\0');
}

}  // namespace
