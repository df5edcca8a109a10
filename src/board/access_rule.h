// The access expressions of a WWIV 5.6+ board's areas and conferences
// ("user.dsl >= 10"), turned into the one security level the listing
// compares with a section's DSL. Only the plain form is read: an empty
// expression, or `user.dsl >= N` and `user.sl >= N` terms joined by `&&`.
// Anything else (`||`, `user.ar`, `user.age`, functions, ...) may keep
// callers out in ways a level cannot say, so such an area is never listed.
#pragma once

#include <string_view>

struct AccessLevel {
  bool readable = true;  // false: not the plain form, never listed
  int level = 0;         // the highest N of its terms; 0 for an empty expression
};

AccessLevel access_level_of(std::string_view expression);

// Listed under a section's DSL: readable and every N not above it.
inline bool access_allows(const AccessLevel& access, int max_dsl) {
  return access.readable && access.level <= max_dsl;
}
