/*
 * Passes the arguments and standard streams to RunCrateload and returns its status.
 */
#include <cstdio>

#include "tools/crateload/commands.h"

int main(int argc, char** argv) { return RunCrateload(argc, argv, stdout, stderr); }
