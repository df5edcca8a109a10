/*
 * Prints a label with the steady clock's milliseconds to standard error, only when PALIX_PHASES is
 * set.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
inline void phase(const char* what) {
  static const bool on = std::getenv("PALIX_PHASES") != nullptr;
  if (!on) return;
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  std::fprintf(stderr, "PHASE %s %.3f\n", what, std::chrono::duration<double, std::milli>(t).count());
}
