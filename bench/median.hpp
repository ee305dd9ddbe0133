#pragma once
// The median time of several runs of one body, in microseconds.
#include <algorithm>
#include <chrono>
#include <vector>

namespace tarnel::bench {

template <typename F>
double median_us(int runs, F&& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace tarnel::bench
