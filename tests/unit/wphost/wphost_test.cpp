// The host's own pure parts: its command line, the command lines it builds for other
// programs, storing delivered pixel blocks, and where a user-placed image lies.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <string>
#include <vector>

#include "cmdline.h"
#include "codepage.h"
#include "hostimage.h"
#include "options.h"
#include "owned_handle.h"
#include "placement.h"
#include "q32comm.h"
#include "q32standin.h"
#include "reasons.h"
#include "support/address_space.h"
#include "support/bmpfile.h"
#include "testenv.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t blank = line.find(' ', start);
    out.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return out;
}

TEST(ParseCommand, TakesEveryOptionOfApply) {
  HostCommand cmd;
  ASSERT_EQ(ParseCommand(Split("apply Z:\\a.bmp --mode user --fit --flip hv --offset -20,35 "
                               "--name w.bmp --buffer --op dialogapply --answer-boxes"),
                         &cmd),
            "");
  EXPECT_EQ(cmd.kind, CommandKind::kApply);
  EXPECT_EQ(cmd.image, "Z:\\a.bmp");
  EXPECT_EQ(cmd.nMode, WPMODE_USER);
  EXPECT_TRUE(cmd.bFit);
  EXPECT_EQ(cmd.wFlip, WPFLIP_HORZ | WPFLIP_VERT);
  EXPECT_EQ(cmd.nOffsetX, -20);
  EXPECT_EQ(cmd.nOffsetY, 35);
  EXPECT_EQ(cmd.name, "w.bmp");
  EXPECT_TRUE(cmd.bBuffer);
  EXPECT_EQ(cmd.nOp, WPOP_DIALOGAPPLY);
  EXPECT_TRUE(cmd.bAnswerBoxes);
}

TEST(ParseCommand, DefaultsAreTheModulesStartingSettings) {
  HostCommand cmd;
  ASSERT_EQ(ParseCommand(Split("apply a.bmp"), &cmd), "");
  EXPECT_EQ(cmd.nMode, WPMODE_CENTER);
  EXPECT_FALSE(cmd.bFit);
  EXPECT_EQ(cmd.wFlip, 0);
  EXPECT_EQ(cmd.nOffsetX, 0);
  EXPECT_EQ(cmd.nOffsetY, 0);
  EXPECT_EQ(cmd.name, "wphost.bmp");
  EXPECT_FALSE(cmd.bBuffer);
  EXPECT_EQ(cmd.nOp, WPOP_APPLY);
}

TEST(ParseCommand, ModesFlipsAndOperationsByWord) {
  struct Case {
    const char* line;
    int nMode;
    WORD wFlip;
    int nOp;
  } cases[] = {
      {"apply a --mode color", WPMODE_COLORONLY, 0, WPOP_APPLY},
      {"apply a --mode tile --flip h", WPMODE_TILE, WPFLIP_HORZ, WPOP_APPLY},
      {"apply a --flip v --op dialog", WPMODE_CENTER, WPFLIP_VERT, WPOP_DIALOG},
      {"apply a --flip none --op 3", WPMODE_CENTER, 0, 3},
      {"apply a --op -7", WPMODE_CENTER, 0, -7},
  };
  for (const Case& c : cases) {
    HostCommand cmd;
    ASSERT_EQ(ParseCommand(Split(c.line), &cmd), "") << c.line;
    EXPECT_EQ(cmd.nMode, c.nMode) << c.line;
    EXPECT_EQ(cmd.wFlip, c.wFlip) << c.line;
    EXPECT_EQ(cmd.nOp, c.nOp) << c.line;
  }
}

TEST(ParseCommand, RefusesWhatItCannotHandOver) {
  const char* bad[] = {
      "",                            // no command
      "paint a.bmp",                 // unknown command
      "apply",                       // no image
      "apply --fit",                 // an option where the image belongs
      "apply a --mode",              // value missing
      "apply a --mode tiles",
      "apply a --flip hh",
      "apply a --offset 3",          // not X,Y
      "apply a --offset 3,",
      "apply a --offset +3,4",
      "apply a --offset 3,4x",
      "apply a --offset 3000000000,0",  // beyond 32 bits
      "apply a --name",
      "apply a --op twice",
      "apply a --fits",
      "clear --mode tile",           // clear hands over no settings
      "panel --wait",                // the panel waits for its window anyway
  };
  for (const char* line : bad) {
    HostCommand cmd;
    cmd.name = "untouched";
    std::vector<std::string> args = *line ? Split(line) : std::vector<std::string>();
    EXPECT_NE(ParseCommand(args, &cmd), "") << line;
    EXPECT_EQ(cmd.name, "untouched") << line;
  }
}

TEST(ParseCommand, ClearAndHelp) {
  HostCommand cmd;
  ASSERT_EQ(ParseCommand(Split("clear --answer-boxes --wait"), &cmd), "");
  EXPECT_EQ(cmd.kind, CommandKind::kClear);
  EXPECT_TRUE(cmd.bAnswerBoxes);
  EXPECT_TRUE(cmd.bWait);
  ASSERT_EQ(ParseCommand(Split("apply a --help"), &cmd), "");
  EXPECT_EQ(cmd.kind, CommandKind::kHelp);
}

// A name reaches the module only as the code page spells it: never with a character
// swapped for a look-alike or a question mark, which would name another file.
TEST(AnsiNameFor, SpellsOnlyWhatTheCodePageHolds) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are those of code page 1252";
  struct Case {
    const char* utf8;
    const char* ansi;  // null: refused
  } cases[] = {
      {"plain.bmp", "plain.bmp"},
      {"caf\xc3\xa9 \xc3\xbc.bmp", "caf\xe9 \xfc.bmp"},  // café ü
      {"x\xe2\x82\xac.bmp", "x\x80.bmp"},                // the euro sign is 0x80 in 1252
      {"\xc4\x81.bmp", nullptr},                          // a with macron: best fit would be "a"
      {"\xe6\x97\xa5\xe6\x9c\xac.bmp", nullptr},         // Japanese
  };
  for (const Case& c : cases) {
    std::string ansi = "untouched";
    const std::string why = AnsiNameFor(c.utf8, &ansi);
    if (c.ansi) {
      EXPECT_EQ(why, "") << c.utf8;
      EXPECT_EQ(ansi, c.ansi) << c.utf8;
      EXPECT_EQ(Utf8FromAnsi(ansi), c.utf8) << c.utf8;
    } else {
      EXPECT_NE(why.find("cannot spell the name"), std::string::npos) << c.utf8 << ": " << why;
      EXPECT_EQ(ansi, "untouched") << c.utf8;
    }
  }
}

// The system's own parser is the judge of what a command line means.
TEST(JoinCommandLine, SurvivesTheSystemsParser) {
  const std::vector<std::string> args = {
      "prog.exe", "plain", "", "two words", "quote\"inside", "C:\\dir\\", "C:\\dir with blank\\",
      "\\\\server\\share", "back\\\\\"quote", "tab\there", "ends with \\\\"};
  const std::string line = JoinCommandLine(args);
  const std::wstring wide(line.begin(), line.end());
  int argc = 0;
  const COwnedLocal<LPWSTR> argv(CommandLineToArgvW(wide.c_str(), &argc));
  ASSERT_NE(argv.Get(), nullptr);
  ASSERT_EQ(argc, static_cast<int>(args.size())) << line;
  for (int i = 0; i < argc; ++i) {
    const std::wstring got(argv.Get()[i]);
    EXPECT_EQ(std::string(got.begin(), got.end()), args[i]) << line;
  }
}

TEST(StoreBlock, CutsBlocksAtTheImageEdges) {
  // A 4 x 3 image of 24 bits, a 3 x 2 block at (2, 2): only its top-left 2 x 1 lands.
  std::vector<BYTE> image(4 * 3 * 3, 0);
  std::vector<BYTE> block(3 * 2 * 3);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i + 1);
  StoreBlock(image.data(), 24, 4, 3, 2, 2, 3, 2, block.data());
  std::vector<BYTE> expected(4 * 3 * 3, 0);
  for (int i = 0; i < 6; ++i) expected[(2 * 4 + 2) * 3 + i] = static_cast<BYTE>(i + 1);
  EXPECT_EQ(image, expected);

  // Partly left of and above the image.
  std::fill(image.begin(), image.end(), 0);
  StoreBlock(image.data(), 24, 4, 3, -2, -1, 3, 2, block.data());
  std::fill(expected.begin(), expected.end(), 0);
  for (int i = 0; i < 3; ++i) expected[i] = block[(1 * 3 + 2) * 3 + i];
  EXPECT_EQ(image, expected);
}

TEST(StoreBlock, OneBitPixelsOffTheByteGrid) {
  // 12 pixels a row (2 bytes), all set; a block of 5 pixels 1,0,1,1,0 at x = 6.
  std::vector<BYTE> image = {0xFF, 0xF0, 0xFF, 0xF0};
  const BYTE block[] = {0xB0};  // 1011 0...
  StoreBlock(image.data(), 1, 12, 2, 6, 1, 5, 1, block);
  // Row 1: pixels 0-5 set, then 1,0,1,1,0, then pixel 11 set (and the pad bits kept).
  EXPECT_EQ(image[0], 0xFF);
  EXPECT_EQ(image[1], 0xF0);
  EXPECT_EQ(image[2], 0xFE);  // 1111 1110
  EXPECT_EQ(image[3], 0xD0);  // 1101 0000
}

// A 300 x 200 image on a 1024 x 768 screen: one pixel on it at each edge is on screen; a
// pixel further, and offsets at the int limits, put it wholly off on the side named.
TEST(OffScreenReason, NamesTheSideOnlyWhenNothingIsOnTheScreen) {
  struct Case {
    int x, y;
    const char* pszWhere;  // "" on screen
  } const cases[] = {
      {0, 0, ""},
      {1023, 767, ""},
      {-299, -199, ""},
      {1024, 0, "past the right edge of"},
      {-300, 0, "past the left edge of"},
      {0, 768, "below"},
      {0, -200, "above"},
      {INT_MAX, 0, "past the right edge of"},
      {INT_MIN, 0, "past the left edge of"},
      {0, INT_MAX, "below"},
      {0, INT_MIN, "above"},
  };
  const SIZE screen = {1024, 768};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const std::string why = OffScreenReason(300, 200, c.x, c.y, screen);
    if (!*c.pszWhere) {
      EXPECT_EQ(why, "");
      continue;
    }
    const std::string offset = std::to_string(c.x) + "," + std::to_string(c.y);
    EXPECT_EQ(why, "the image (300 x 200) at offset " + offset + " lies wholly " + c.pszWhere +
                       " the 1024 x 768 screen");
  }
}

}  // namespace

// The reason wphost gives for a -1 from what the stand-in file library recorded: memory
// that ran out reads as an image too large for memory, never as a damaged file.
TEST(WhyItFailed, TheFileLibrarysRecordSaysWhy) {
  struct Case {
    C32ERRRECORD record;
    const char* pszStart;
  } const cases[] = {
      {{ERR_NOMEMORY, Q32FILE_UNIT, Q32FILE_OPEN, 4},
       "the image is too large for memory (q32File's error record: out of memory; q32File opening "
       "and describing the file, in the platform's decoder)"},
      {{ERR_NOMEMORY, Q32FILE_UNIT, Q32FILE_READ, 2}, "the image is too large for memory ("},
      {{Q32FILE_ERR_TOOLARGE, Q32FILE_UNIT, Q32FILE_OPEN, 3},
       "the image is too large for the host's buffers (q32File's error record: the image is larger "
       "than q32Base holds in one buffer"},
      {{Q32FILE_ERR_DAMAGED, Q32FILE_UNIT, Q32FILE_READ, 1},
       "the image could not be read (q32File's error record: the file is damaged or cut short; "
       "q32File delivering the pixels, in the platform's decoder)"},
  };
  for (const Case& c : cases) {
    FailedCall call;
    call.name = "never.bmp";
    // A module record after the library's: the library's comes first, as in the log.
    call.records = {c.record, {ERR_UNKNOWNFORMAT, UNIT_IMAGEIO, 4, 1}};
    const std::string why = WhyItFailed(call);
    EXPECT_EQ(why.rfind(c.pszStart, 0), 0u) << why;
    EXPECT_EQ(why.find("damaged"), c.record.nCode == Q32FILE_ERR_DAMAGED ? why.find("damaged") : std::string::npos)
        << why;
  }
}

// A photo whose decoded copy fits in memory while its buffer beside it does not: the module
// fails without a record (its buffer could not be had), and wphost finds the image too
// large for memory when it tries to hold one itself.
TEST(FileLibraryProblem, AnImageWhoseBufferCannotBeHadIsTooLargeForMemory) {
  const std::string photo = testenv::BinaryDir() + "\\tests\\unit\\imageio\\large\\photo.png";
  ASSERT_NE(GetFileAttributesA(photo.c_str()), INVALID_FILE_ATTRIBUTES) << photo;
  std::string why;
  {
    const support::AddressSpaceHog hog(SIZE_T(500) << 20);
    why = FileLibraryProblem(photo.c_str());
  }
  EXPECT_EQ(why,
            "the image is too large for memory: 12000 x 9000 pixels at 24 bits take 309 MB in one "
            "buffer of q32Base, which cannot be had now");
  // With the memory back it reads.
  EXPECT_EQ(FileLibraryProblem(photo.c_str()), "");
}

// A 4-bit picture reads through q32File, but q32Base keeps no buffers of that depth: the
// reason says so, not that memory ran out.
TEST(FileLibraryProblem, ADepthWithoutBuffersIsToldAsSuch) {
  const std::string path = testenv::BinaryDir() + "\\wphost_test_pal4.bmp";
  std::vector<RGBQUAD> colours(16);
  for (int i = 0; i < 16; ++i) colours[i] = {BYTE(i * 16), BYTE(255 - i * 16), BYTE(i), 0};
  ASSERT_TRUE(support::WriteBmp(path, 4, 61, 37, colours, [](DWORD i) { return BYTE(i * 37); }));
  EXPECT_EQ(FileLibraryProblem(path.c_str()),
            "the image has 4 bits per pixel, a depth of which q32Base holds no buffers");
  DeleteFileA(path.c_str());
}
