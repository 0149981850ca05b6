#pragma once
// How the benchmarks print a measured distribution: one line with its median, 90th percentile
// and maximum.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace wexl::testing {

inline void print_distribution(const char* what, std::vector<double> values, const char* unit) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  std::printf("%s: median %.2f %s, p90 %.2f %s, max %.2f %s (%zu rounds)\n", what,
              values[values.size() / 2], unit, values[values.size() * 9 / 10], unit, values.back(),
              unit, values.size());
}

}  // namespace wexl::testing
