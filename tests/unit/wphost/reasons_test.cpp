// Why the module refuses a wallpaper name, as wphost tells it, in the folder the module
// takes for this process: the Windows directory, and the per-user folder once writes are
// virtualized (Wine never virtualizes: the test surface answers the token's question).
// The end-to-end run as an unprivileged user reaches the per-user folder through a
// refused Windows directory.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "reasons.h"
#include "support/user_folder.h"
#include "wallrules/narrow_path_testing.h"
#include "wallrules/system_answers_testing.h"

namespace {

std::string WindowsDir() {
  char sz[MAX_PATH] = "";
  GetWindowsDirectoryA(sz, MAX_PATH);
  return sz;
}

// This user's per-user folder, found by the shell's own answer, in the code page.
std::string UserFolder() {
  wchar_t wsz[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                   wsz);
  char sz[MAX_PATH] = "";
  WideCharToMultiByte(CP_ACP, 0, wsz, -1, sz, MAX_PATH, nullptr, nullptr);
  return std::string(sz) + "\\Wallpaper";
}

std::string Refused(const std::string& name, const std::string& why) {
  return "the name \"" + name + "\" was refused: " + why;
}

class ReasonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_user = UserFolder();
    CreateDirectoryA(m_user.c_str(), nullptr);
    char sz[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(m_user.c_str(), sz, MAX_PATH), 0u) << m_user;
    m_userShort = sz;
    ASSERT_LT(m_userShort.size(), m_user.size()) << "no shorter short form: " << m_userShort;
  }
  void TearDown() override {
    wallrules::TestAnswerFileVirtualization(-1);
    wallrules::TestReplaceShortPathLookup(nullptr);
    RemoveWhatWasPut();
  }

  enum class There { kNothing, kBitmap, kFolder, kText };
  // What stands under path for the rest of the test.
  void Put(const std::string& path, There there) {
    if (there == There::kNothing) return;
    m_made.push_back(path);
    if (there == There::kFolder) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
      return;
    }
    const char* pszText = there == There::kBitmap ? "BM and the rest" : "[host]\nkeep=this\n";
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD cb = 0;
    WriteFile(h, pszText, static_cast<DWORD>(strlen(pszText)), &cb, nullptr);
    CloseHandle(h);
  }

  void RemoveWhatWasPut() {
    for (const std::string& path : m_made) {
      if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    m_made.clear();
  }

  std::string m_user;
  std::string m_userShort;
  std::vector<std::string> m_made;
};

// Each rule a name breaks is told in its own words, the first fault from the left; the
// device's name as UTF-8, as everything wphost prints.
TEST_F(ReasonsTest, EachBrokenRuleIsToldInItsOwnWords) {
  const std::string kLeaves =
      "a name with \\, / or : would leave the wallpaper's folder, where it goes under a plain "
      "file name";
  const std::string kRefusedCharacter =
      "it holds a character that Windows refuses in a file name (< > \" | ? * or a control "
      "character)";
  const std::string kStripped =
      "it ends in a dot or a blank, which Windows strips, so the file would get another name";
  const std::string kDevice =
      " is a device: a name of CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9 (or COM or LPT "
      "with a superscript 1, 2 or 3), with or without an extension, opens the device, not a file";
  struct Case {
    std::string name;
    std::string why;
  } const cases[] = {
      {"", "it is empty"},
      {"..\\wphost_reasons.bmp", kLeaves},
      {"C:wphost_reasons.bmp", kLeaves},
      {"wphost?reasons\\x.bmp", kRefusedCharacter},
      {"wphost\\reasons?.bmp", kLeaves},
      {"wphost\treasons.bmp", kRefusedCharacter},
      {"wphost_reasons.bmp ", kStripped},
      {"..", kStripped},
      {"aux .txt", "aux" + kDevice},
      {"Lpt\xB9 .bmp", "Lpt\u00B9" + kDevice},
  };
  for (const int nVirtualized : {0, 1}) {
    wallrules::TestAnswerFileVirtualization(nVirtualized);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "\"" << c.name << "\", virtualized " << nVirtualized);
      EXPECT_EQ(NameProblem(c.name), "the name " + QuotedUtf8FromAnsi(c.name) + " was refused: " + c.why);
    }
  }
}

// The folder the module takes is the one whose contents count; a name that breaks the
// rules is refused in either.
TEST_F(ReasonsTest, TheNameIsJudgedInTheFolderTheModuleTakes) {
  struct Case {
    const char* pszCase;
    const char* pszName;
    There there;
    const char* pszWhy;  // after the path; null: the name passes
  } const cases[] = {
      {"nothing there", "wphost_reasons_new.bmp", There::kNothing, nullptr},
      {"a bitmap there", "wphost_reasons_old.bmp", There::kBitmap, nullptr},
      {"a folder there", "wphost_reasons_dir.bmp", There::kFolder, " is a folder"},
      {"a host's file there", "wphost_reasons.ini", There::kText,
       " is a file that is not a bitmap, which the module does not replace"},
  };
  for (const int nVirtualized : {0, 1}) {
    const std::string folder = nVirtualized ? m_user : WindowsDir();
    const std::string other = nVirtualized ? WindowsDir() : m_user;
    wallrules::TestAnswerFileVirtualization(nVirtualized);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.pszCase << " in " << folder);
      const std::string path = folder + "\\" + c.pszName;
      Put(path, c.there);
      // The same in the folder not taken does not count.
      Put(other + "\\" + c.pszName, There::kFolder);
      EXPECT_EQ(NameProblem(c.pszName), c.pszWhy ? Refused(c.pszName, path + c.pszWhy) : "");
      RemoveWhatWasPut();
    }
    EXPECT_EQ(NameProblem("NUL.bmp"),
              Refused("NUL.bmp",
                      "NUL is a device: a name of CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9 "
                      "(or COM or LPT with a superscript 1, 2 or 3), with or without an extension, "
                      "opens the device, not a file"));
  }
}

// The per-user folder's path is longer than the Windows directory's: a name that does not
// fit beside it passes where it fits beside its short form, as the module places it there,
// and is told by the length of the path otherwise.
TEST_F(ReasonsTest, ANameTooLongForTheUserFolderIsToldByItsLength) {
  const size_t nLongest = MAX_PATH - 2 - m_user.size();
  const size_t nLongestShort = MAX_PATH - 2 - m_userShort.size();
  const size_t nLongestWindows = MAX_PATH - 2 - WindowsDir().size();
  ASSERT_LT(nLongestShort, nLongestWindows);
  auto name = [](size_t n) { return "wphost_reasons_" + std::string(n - 19, 'n') + ".bmp"; };
  auto tooLong = [](const char* pszFolder, size_t cch) {
    return std::string("the ") + pszFolder + ", a backslash and the name take " +
           std::to_string(cch) + " characters, and a path must stay below 260";
  };
  struct Case {
    int nVirtualized;
    size_t nName;
    const char* pszFolder;  // the folder the length is told of; null: the name passes
    size_t cchPath;
  } const cases[] = {
      {1, nLongest, nullptr, 0},
      {1, nLongest + 1, nullptr, 0},  // beside the short form
      {1, nLongestShort, nullptr, 0},
      {1, nLongestShort + 1, "per-user folder", m_user.size() + 1 + nLongestShort + 1},
      {0, nLongestShort + 1, nullptr, 0},
      {0, nLongestWindows, nullptr, 0},
      {0, nLongestWindows + 1, "Windows directory", MAX_PATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nName << " characters, virtualized " << c.nVirtualized);
    wallrules::TestAnswerFileVirtualization(c.nVirtualized);
    const std::string n = name(c.nName);
    ASSERT_EQ(n.size(), c.nName);
    EXPECT_EQ(NameProblem(n), c.pszFolder ? Refused(n, tooLong(c.pszFolder, c.cchPath)) : "");
  }
}

// A per-user folder in another script is named by its short form; on a volume without
// short names no narrow path names it, which wphost tells as the folder's fault, not the
// name's, while a name that breaks the rules is still told as such.
TEST_F(ReasonsTest, AUserFolderThatNoNarrowPathNamesIsToldAsTheFolders) {
  ASSERT_EQ(GetACP(), 1252u);
  wallrules::TestAnswerFileVirtualization(1);
  const support::ForeignLocalAppData foreign;
  ASSERT_TRUE(foreign.Set());
  EXPECT_EQ(NameProblem("wphost_reasons_f.bmp"), "");
  wallrules::TestReplaceShortPathLookup(support::NoShortNames);
  EXPECT_EQ(NameProblem("wphost_reasons_f.bmp"),
            "the per-user folder " + Utf8FromWide(foreign.UserFolder()) +
                " cannot be spelled in the code page " + AnsiCodePageName() +
                " and has no short 8.3 form, so the module cannot hand its path on");
  EXPECT_EQ(NameProblem("wphost reasons.bmp."),
            Refused("wphost reasons.bmp.",
                    "it ends in a dot or a blank, which Windows strips, so the file would get "
                    "another name"));
  wallrules::TestReplaceShortPathLookup(nullptr);
}

}  // namespace
