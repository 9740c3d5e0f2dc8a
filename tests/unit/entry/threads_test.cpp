// SetWallPaper called from several threads at once, as a host with worker threads calls
// it: each thread applies its own image files under its own name, over and over, and
// every call must give what the same call gives alone, byte for byte; the desktop
// settings end with the tiling and the wallpaper of one call.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "layout_block.h"
#include "imageio/objwriter.h"
#include "imageio/readertest.h"
#include "support/desktop_state.h"
#include "support/file_holder.h"
#include "support/file_reader.h"
#include "support/module_test.h"
#include "testenv.h"
#include "wallpaper_plugin.h"

namespace {

using readertest::Fixture;

// Rounds each thread makes through its jobs.
constexpr int kRounds = 12;

struct Job {
  std::string image;
  std::string name;  // of the wallpaper file
  int nMode;
  BOOL bFit;
  WORD wFlip;
  int nOffsetX, nOffsetY;
  std::string path;                 // the wallpaper file
  std::vector<BYTE> expected;       // what a lone call writes there
};

// Refuses every dialog window (a message box) that this thread tries to create, and
// counts the attempts: no call here has reason to show one, and a box would stop the
// thread until someone answered it. Other windows (COM's hidden ones) are let through.
class WindowRefusal {
 public:
  WindowRefusal() : m_hHook(SetWindowsHookExA(WH_CBT, Proc, nullptr, GetCurrentThreadId())) {}
  ~WindowRefusal() {
    if (m_hHook) UnhookWindowsHookEx(m_hHook);
  }
  WindowRefusal(const WindowRefusal&) = delete;
  WindowRefusal& operator=(const WindowRefusal&) = delete;
  static int Attempts() { return s_nAttempts.load(); }

 private:
  static LRESULT CALLBACK Proc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_CREATEWND) {
      const auto* pCreate = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
      const char* pszClass = pCreate->lpcs->lpszClass;
      const bool bDialog = IS_INTRESOURCE(pszClass)
                               ? reinterpret_cast<ULONG_PTR>(pszClass) == 32770
                               : lstrcmpiA(pszClass, "#32770") == 0;
      if (bDialog) {
        ++s_nAttempts;
        return 1;
      }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  static inline std::atomic<int> s_nAttempts{0};
  HHOOK m_hHook;
};

class ThreadsTest : public support::ModuleTest<readertest::ReaderTest> {
 protected:
  void TearDown() override {
    for (const Job& job : m_jobs) DeleteFileA(job.path.c_str());
    readertest::ReaderTest::TearDown();
  }

  // The object file, written by the file library: tiled, reduced when read.
  std::string ObjectFile() {
    HBUF32 hMain = 0;
    EXPECT_TRUE(buf32Alloc(&hMain, 24, 700, 300, 0, 0));
    BYTE* p = nullptr;
    buf32Lock(hMain, BUFLOCK_ADDRESS, &p);
    for (int i = 0; i < 700 * 300 * 3; ++i) p[i] = static_cast<BYTE>(i * 7 + i / 2100);
    buf32Unlock(hMain);
    readertest::ObjectSpec spec;
    spec.hMain = hMain;
    spec.nTile = 64;
    const std::string path = readertest::ScratchFile("threads.qfo");
    EXPECT_GT(readertest::WriteObject(path, spec), 0);
    spyBuf32FreeRel(hMain);
    return path;
  }

  // A job per image, each in a mode of its own, and what each writes alone.
  void MakeJobs() {
    struct Spec {
      std::string image;
      int nMode;
      BOOL bFit;
      WORD wFlip;
      int nOffsetX, nOffsetY;
    } const specs[] = {
        {Fixture("tiled.tif"), WPMODE_TILE, FALSE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0},
        {Fixture("cmyk.jpg"), WPMODE_CENTER, FALSE, 0, 0, 0},
        {Fixture("rgb24.png"), WPMODE_TILE, FALSE, WPFLIP_HORZ, 0, 0},
        {Fixture("cmyk.tif"), WPMODE_CENTER, TRUE, 0, 0, 0},
        {Fixture("pal8.gif"), WPMODE_USER, FALSE, 0, 300, 200},
        {ObjectFile(), WPMODE_TILE, TRUE, WPFLIP_VERT, 0, 0},
        {Fixture("pal1.bmp"), WPMODE_CENTER, FALSE, 0, 0, 0},
        {Fixture("rgb24.jpeg"), WPMODE_TILE, FALSE, 0, 0, 0},
    };
    int i = 0;
    for (const Spec& s : specs) {
      char szName[32];
      wsprintfA(szName, "wp-threads-%d.bmp", i++);
      Job job{s.image, szName, s.nMode, s.bFit, s.wFlip, s.nOffsetX, s.nOffsetY, "", {}};
      job.path = testenv::WindowsDir() + "\\" + job.name;
      m_jobs.push_back(job);
    }
    for (Job& job : m_jobs) {
      SCOPED_TRACE(job.image);
      DeleteFileA(job.path.c_str());
      ASSERT_EQ(Apply(job), 1) << readertest::DescribeRecords();
      job.expected = testenv::ReadBytes(job.path);
      ASSERT_GT(job.expected.size(), 54u);
    }
  }

  // The jobs, each writing under pszName, with the first one applied: the file and the
  // desktop then name it.
  std::vector<Job> JobsUnderOneName(const char* pszName) {
    MakeJobs();
    std::vector<Job> jobs = m_jobs;
    if (HasFailure()) return jobs;
    for (Job& job : jobs) {
      job.name = pszName;
      job.path = testenv::WindowsDir() + "\\" + job.name;
    }
    m_jobs.push_back(jobs[0]);  // deleted at the end with the others
    EXPECT_EQ(Apply(jobs[0]), 1);
    return jobs;
  }

  int Apply(const Job& job) {
    HGLOBAL hLayout = hostcall::NewLayoutBlock(job.wFlip, job.nOffsetX, job.nOffsetY);
    if (!hLayout) return 0;
    char szPrev[MAX_PATH] = "";
    WALLPAPERPARAMS params = {0, szPrev, sizeof szPrev, 0, job.nMode, job.bFit, hLayout};
    const int r = s_module.pSetWallPaper(nullptr, job.image.c_str(), 0, nullptr, WPOP_APPLY,
                                  job.name.c_str(), &params);
    GlobalFree(hLayout);
    return r;
  }

  struct Outcome {
    int nCalls = 0;
    int nFailed = 0;     // results other than 1
    int nDifferent = 0;  // files other than the lone call's
  };

  // nThreads threads, thread t applying jobs t, t + nThreads, ... in every round.
  std::vector<Outcome> RunThreads(int nThreads) {
    std::vector<Outcome> outcomes(nThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t) {
      threads.emplace_back([this, t, nThreads, &outcomes] {
        const WindowRefusal refusal;
        Outcome& out = outcomes[t];
        for (int round = 0; round < kRounds; ++round) {
          for (size_t j = t; j < m_jobs.size(); j += nThreads) {
            const Job& job = m_jobs[j];
            ++out.nCalls;
            if (Apply(job) != 1) ++out.nFailed;
            if (testenv::ReadBytes(job.path) != job.expected) ++out.nDifferent;
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    return outcomes;
  }

  // The desktop names one job's wallpaper, with that job's tiling.
  ::testing::AssertionResult DesktopHoldsOneCall() const {
    const std::string paper = desktop::ReadText("WallPaper").value_or("(missing)");
    const std::string tile = desktop::ReadText("TileWallPaper").value_or("(missing)");
    for (const Job& job : m_jobs) {
      if (lstrcmpiA(job.path.c_str(), paper.c_str()) != 0) continue;
      const std::string expected = job.nMode == WPMODE_TILE ? "1" : "0";
      if (tile == expected) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "wallpaper " << paper << " with the tiling \"" << tile << "\" of another call";
    }
    return ::testing::AssertionFailure() << "wallpaper \"" << paper << "\" of no call";
  }

  desktop::SavedDesktop m_desktop;
  std::vector<Job> m_jobs;
};

TEST_F(ThreadsTest, EveryCallGivesWhatALoneCallGives) {
  MakeJobs();
  ASSERT_FALSE(HasFailure());
  for (int nThreads : {2, 4}) {
    SCOPED_TRACE(testing::Message() << nThreads << " threads");
    c32TestLogClear();
    const std::vector<Outcome> outcomes = RunThreads(nThreads);
    int nCalls = 0;
    for (int t = 0; t < nThreads; ++t) {
      EXPECT_EQ(outcomes[t].nFailed, 0) << "thread " << t;
      EXPECT_EQ(outcomes[t].nDifferent, 0) << "thread " << t;
      nCalls += outcomes[t].nCalls;
    }
    EXPECT_EQ(nCalls, kRounds * static_cast<int>(m_jobs.size()));
    EXPECT_EQ(WindowRefusal::Attempts(), 0) << "a call tried to show a box";
    EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
    EXPECT_TRUE(DesktopHoldsOneCall());
    EXPECT_EQ(q32TestLiveBuffers(), 0);
    EXPECT_EQ(q32FileTestOpenBlocks(), 0);
  }
}

// Four threads applying their own images under one name, while another thread opens the
// file for tens of milliseconds at a time, as a program that loads the wallpaper does:
// every call succeeds without a box, and the file is always one call's output, whole.
TEST_F(ThreadsTest, OneNameFromSeveralThreadsWhileOthersReadTheFile) {
  const std::vector<Job> jobs = JobsUnderOneName("wp-threads-one-name.bmp");
  ASSERT_FALSE(HasFailure());
  const auto IsOneCallsOutput = [&jobs](const std::vector<BYTE>& bytes) {
    for (const Job& job : jobs)
      if (bytes == job.expected) return true;
    return false;
  };
  // Read as a viewer reads it, sharing everything, so that no replacement refuses it.
  const auto ReadShared = [](const std::string& path) {
    std::vector<BYTE> bytes;
    DWORD dwError = 0;
    support::ReadWithSharing(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &bytes,
                             &dwError);
    return bytes;
  };
  constexpr int kThreads = 4;
  constexpr int kOneNameRounds = 4;
  c32TestLogClear();
  std::atomic<int> nCalls{0}, nFailed{0}, nTorn{0};
  {
    const support::FileHolder holder(jobs[0].path, FILE_SHARE_READ, 30, 5);
    ASSERT_FALSE(holder.Failed());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const WindowRefusal refusal;
        for (int round = 0; round < kOneNameRounds; ++round) {
          for (size_t j = t; j < jobs.size(); j += kThreads) {
            ++nCalls;
            if (Apply(jobs[j]) != 1) ++nFailed;
            if (!IsOneCallsOutput(ReadShared(jobs[j].path))) ++nTorn;
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_GT(holder.Opens(), 10);
  }
  EXPECT_EQ(nCalls.load(), kOneNameRounds * static_cast<int>(jobs.size()));
  EXPECT_EQ(nFailed.load(), 0);
  EXPECT_EQ(nTorn.load(), 0);
  EXPECT_TRUE(IsOneCallsOutput(ReadShared(jobs[0].path)));
  EXPECT_EQ(WindowRefusal::Attempts(), 0) << "a call tried to show a box";
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
  EXPECT_EQ(lstrcmpiA(desktop::ReadText("WallPaper").value_or("").c_str(), jobs[0].path.c_str()), 0);
  EXPECT_EQ(q32TestLiveBuffers(), 0);
  EXPECT_EQ(q32FileTestOpenBlocks(), 0);
}

// A program reading the wallpaper in a tight loop, sharing writing and deletion as
// viewers and indexers do, while a host applies 200 times under one name: it is never
// refused, and every read is one call's whole output.
TEST_F(ThreadsTest, AReaderThatSharesEverythingIsNeverRefusedTheWallpaper) {
  const std::vector<Job> jobs = JobsUnderOneName("wp-threads-read.bmp");
  ASSERT_FALSE(HasFailure());
  c32TestLogClear();
  constexpr int kApplies = 200;
  int nFailed = 0;
  support::FileReader reader(jobs[0].path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             [&jobs](const std::vector<BYTE>& bytes) {
                               for (const Job& job : jobs)
                                 if (bytes == job.expected) return true;
                               return false;
                             });
  {
    const WindowRefusal refusal;
    for (int i = 0; i < kApplies; ++i) nFailed += Apply(jobs[i % jobs.size()]) != 1;
  }
  reader.Stop();
  EXPECT_EQ(nFailed, 0);
  EXPECT_EQ(reader.Refused(), 0) << "last refusal " << reader.LastRefusal();
  EXPECT_EQ(reader.Torn(), 0);
  EXPECT_GT(reader.Reads(), kApplies / 4) << "the reader was hardly served";
  EXPECT_EQ(WindowRefusal::Attempts(), 0) << "a call tried to show a box";
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
}

}  // namespace
