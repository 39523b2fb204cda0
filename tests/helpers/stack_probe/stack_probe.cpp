// Shows that the executables' stack protector still works with the guard
// that common/stack_guard.cpp seeds, for the end-to-end test: prints the
// guard, then writes COUNT bytes into an 8-byte buffer on its stack. Past
// the buffer the guard copy is overwritten and the process must end there,
// never printing "survived".
//
// Usage: stack_probe.exe COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" uintptr_t __stack_chk_guard;

namespace {

__attribute__((noinline)) void Fill(size_t count) {
  char buffer[8];
  volatile char* bytes = buffer;  // the compiler may not drop or bound the writes
  for (size_t i = 0; i < count; ++i) bytes[i] = 'x';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stack_probe COUNT\n");
    return 2;
  }
  std::printf("guard %08lx\n", static_cast<unsigned long>(__stack_chk_guard));
  std::fflush(stdout);
  Fill(static_cast<size_t>(std::atoi(argv[1])));
  std::printf("survived\n");
  return 0;
}
