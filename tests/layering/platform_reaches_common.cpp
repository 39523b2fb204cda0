// Must not compile: the platform layer depends on nothing of ours. The
// layering test builds this and expects the include to be refused.
#include "common/little_endian.h"
