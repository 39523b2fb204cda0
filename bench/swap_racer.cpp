// The racer of the directory-swap race (bench/extract_race.sh): runs a
// command and, until it exits, exchanges two paths (a directory and a
// symbolic link) with renameat2(RENAME_EXCHANGE) as fast as it can.
//
// Usage: swap_racer A B COMMAND [ARGUMENT...]
// The command's output goes to /dev/null (a pipe could be kept open by
// Wine's services). Prints "exchanges N" and exits with the command's status.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: swap_racer A B COMMAND [ARGUMENT...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  if (child < 0) return 2;
  long exchanges = 0;
  int status = 0;
  for (;;) {
    for (int i = 0; i < 1000; ++i) {
      if (syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], 2 /* RENAME_EXCHANGE */) == 0) ++exchanges;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  std::printf("exchanges %ld\n", exchanges);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
