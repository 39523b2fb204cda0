/*
 * Per-call counters and armed faults in one static array indexed by Call. FailCall arms a call,
 * ShouldFail counts each call and spends skips before failures, and Reset clears everything.
 */
#include "platform/linux/fault_injection.h"

#include "platform/linux/kernel_objects.h"

namespace platform_faults {
namespace {

struct CallState {
  unsigned calls = 0;
  unsigned skip = 0;
  unsigned failures = 0;
};

CallState states[static_cast<int>(Call::Count)];

CallState& StateOf(Call call) { return states[static_cast<int>(call)]; }

}  // namespace

void FailCall(Call call, unsigned skip, unsigned times) {
  CallState& state = StateOf(call);
  state.skip = skip;
  state.failures = times;
}

void Reset() {
  for (CallState& state : states) state = CallState{};
}

unsigned CallCount(Call call) { return StateOf(call).calls; }

unsigned OpenHandleCount() { return platform_linux::liveHandles; }

// FailCall(c, 2, 1) lets the first two calls through, fails the third and passes the rest; skips
// are spent only while a failure is armed.
bool ShouldFail(Call call) {
  CallState& state = StateOf(call);
  ++state.calls;
  if (state.failures == 0) return false;
  if (state.skip > 0) {
    --state.skip;
    return false;
  }
  --state.failures;
  return true;
}

}  // namespace platform_faults
