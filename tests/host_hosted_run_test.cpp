// A run that returns (sfxtool extract runs the extractor inside the tool)
// leaves the process as it found it: the signals' dispositions are the
// caller's again, and a second run in the same process sees nothing of the
// first.
#include "tool_support.h"

#include <csignal>
#include <cstring>

#include "platform/host/HostDos.h"
#include "tool/ExtractCommand.h"

using namespace tooltest;

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE};

volatile sig_atomic_t callerSaw = 0;
extern "C" void callerHandler(int signal) { callerSaw = signal; }

// Each signal's handler, as sigaction gives it.
std::vector<void (*)(int)> dispositions() {
  std::vector<void (*)(int)> all;
  for (int s : kSignals) {
    struct sigaction now;
    sigaction(s, nullptr, &now);
    all.push_back(now.sa_handler);
  }
  return all;
}

// The caller's dispositions for the time of a test: a handler of its own,
// one ignored, the rest as they were; given back at the end.
class CallerSignals : public ::testing::Test {
protected:
  struct sigaction saved[5];
  void SetUp() override {
    for (int i = 0; i < 5; i++)
      sigaction(kSignals[i], nullptr, &saved[i]);
    struct sigaction mine = {};
    mine.sa_handler = callerHandler;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, nullptr);
    sigaction(SIGTERM, &mine, nullptr);
    std::signal(SIGHUP, SIG_IGN);
    callerSaw = 0;
  }
  void TearDown() override {
    for (int i = 0; i < 5; i++)
      sigaction(kSignals[i], &saved[i], nullptr);
  }
};

// While a run lives the handlers are its own, but not for an ignored
// signal; a second run alive at once changes nothing; once the last is gone
// the caller's are back.
TEST_F(CallerSignals, RunHoldsTheSignalsOnlyWhileItLives) {
  const std::vector<void (*)(int)> before = dispositions();
  {
    HostDos first("\r", "");
    const std::vector<void (*)(int)> during = dispositions();
    EXPECT_NE(during[0], before[0]); // SIGINT
    EXPECT_NE(during[1], before[1]); // SIGTERM
    EXPECT_EQ(during[3], SIG_IGN);   // SIGHUP stays ignored
    {
      HostDos second("\r", "");
      EXPECT_EQ(dispositions(), during);
    }
    EXPECT_EQ(dispositions(), during);
  }
  EXPECT_EQ(dispositions(), before);
  raise(SIGTERM); // the caller's handler takes it, not the run's
  EXPECT_EQ(callerSaw, SIGTERM);
}

// Two runs of sfxtool extract in one process: both extract the whole
// archive, the second as the first, and the caller's dispositions are the
// same before, between and after.
TEST_F(CallerSignals, TwoHostedRunsInOneProcess) {
  ScratchDir dir;
  std::mt19937 rng(3);
  writeTree(dir / "in", {{"A.TXT", wordsOf(rng, 5000), 1000000000},
                         {"D/B.TXT", wordsOf(rng, 300), 1000000000}});
  ASSERT_EQ(runTool({"make", "-q", "-o", "ARC", "in"}, dir.path).exitCode, 0);
  const std::vector<void (*)(int)> before = dispositions();
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    ExtractOptions options;
    options.archive = dir / "ARC";
    options.directory = dir / ("out" + std::to_string(run));
    options.keepPaths = true;
    options.quiet = true;
    EXPECT_EQ(extractArchive(options), 0);
    EXPECT_EQ(contentOf(options.directory + "/A.TXT"),
              contentOf(dir / "in/A.TXT"));
    EXPECT_EQ(contentOf(options.directory + "/D/B.TXT"),
              contentOf(dir / "in/D/B.TXT"));
    EXPECT_EQ(entriesOf(options.directory),
              (std::set<std::string>{"A.TXT", "D"}));
    EXPECT_EQ(dispositions(), before);
  }
  raise(SIGINT);
  EXPECT_EQ(callerSaw, SIGINT);
}

} // namespace
