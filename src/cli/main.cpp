// The executable's entry. The command line is built on top of this in its own files.
#include <cstdio>

int main() {
  std::puts("wexl 0.1.0");
  return 0;
}
