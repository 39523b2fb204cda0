// Makes the library's allocations fail on demand. The library allocates with
// new (std::nothrow); the test executables replace that operator so that a
// chosen allocation returns none, on both targets.
#pragma once

namespace allocation_faults {

// The n-th nothrow allocation from now (1 for the next one) returns none.
void FailNth(unsigned n);

// No more failures.
void Reset();

class Guard {
 public:
  Guard() { Reset(); }
  ~Guard() { Reset(); }
};

}  // namespace allocation_faults
