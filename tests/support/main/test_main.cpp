// The main of every test program. Code under test that starts a daemon on demand runs its own
// executable with "daemon"; in a test program that would run the whole suite again, which would
// start another, and so on. A test program started that way refuses at once instead, so such a
// test fails plainly where it would have filled the machine.
//
// It also marks everything it starts as this run's: WEXL_TEST_RUN, inherited by every process
// the tests start, is the build's mark and the pid of the ctest that runs the program (or of the
// shell, run by hand). The check after the suite stops only processes of its own run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#ifndef WEXL_TEST_RUN
#define WEXL_TEST_RUN "local"
#endif

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "daemon") {
    std::fprintf(stderr, "%s: a test program cannot serve as the daemon\n", argv[0]);
    return 1;
  }
  // Before any thread starts: the environment is not changed after this.
  if (!std::getenv("WEXL_TEST_RUN")) {
    std::string run = std::string(WEXL_TEST_RUN) + "-" + std::to_string(::getppid());
    ::setenv("WEXL_TEST_RUN", run.c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
