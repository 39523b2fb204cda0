// The version information crateload pack writes into an installer: what
// the publisher's options say, over what the payload's setup program says
// about itself. The installer's run never reads it.
#pragma once

#include <cstdint>
#include <string>

#include "crateload/wide_paths.h"

struct ArchiveHandle;

// The options; those not given are none.
struct VersionRequest {
  const char* productName = nullptr;
  const char* productVersion = nullptr;  // X[.Y[.Z[.W]]]
  const char* company = nullptr;
  const char* description = nullptr;
  const char* copyright = nullptr;
  const char* fileVersion = nullptr;  // by default the product version

  bool Any() const;
};

// Checks the options before any work is done: the versions are numbers and
// the texts are UTF-8 and fit in the resource. Empty when they do, else why
// not, as the end of a sentence.
std::string VersionRequestProblem(const VersionRequest& request, const std::string& outputName);

// The setup program's bytes from an open payload archive (empty when it
// holds no readable qxsetup.exe in its root, or one too large to be read
// for this).
std::string SetupProgramFromArchive(ArchiveHandle* archive);
// The same from a folder's file of `size` bytes at `path`.
std::string SetupProgramFromFile(const WideString& path, uint64_t size);

// The version resource of an installer whose file is named `outputName`:
// the setup program's version information when it has one, each option
// given replacing one field; OriginalFilename the installer's name. Empty
// when neither options nor the setup program give any. False, with
// `problem`, when it cannot be built; `warning` tells of a setup program
// whose version information cannot be read (then the options alone count).
bool InstallerVersionResource(const VersionRequest& request, const std::string& setupProgram,
                              const std::string& outputName, std::string* resource, std::string* problem,
                              std::string* warning);
