// The test programs' main: GoogleTest's own, but for ctest, which counts a program by
// its exit status: a program in which no case failed but some were skipped, or none ran
// (a filter that matches nothing), exits with kSkipped, the tests' SKIP_RETURN_CODE, so
// that ctest shows it as not run rather than passed.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int nFailed = RUN_ALL_TESTS();
  if (nFailed) return nFailed;
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.skipped_test_count() > 0 || run.test_to_run_count() == 0) {
    std::printf("%s\n", run.test_to_run_count() == 0 ? "no test ran" : "not every test ran");
    return kSkipped;
  }
  return 0;
}
