// The main of every test program. Code under test that starts a daemon on demand runs its own
// executable with "daemon"; in a test program that would run the whole suite again, which would
// start another, and so on. A test program started that way refuses at once instead, so such a
// test fails plainly where it would have filled the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "daemon") {
    std::fprintf(stderr, "%s: a test program cannot serve as the daemon\n", argv[0]);
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
