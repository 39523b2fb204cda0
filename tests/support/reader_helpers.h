// Small conveniences for tests of the reader's lower layers.
#pragma once

#include <string>

#include "ziparchive/archive.h"
#include "ziparchive/zip_reader.h"

namespace fixtures {

// Opens a reader over a memory block that the caller keeps alive.
inline ZipReader* OpenMemoryReader(const std::string& bytes) {
  int32_t result = -1;
  ByteSource* source = SourceOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), ModeMemory, &result);
  return source ? OpenZipReader(source) : nullptr;
}

// Opens an archive handle over a memory block that the caller keeps alive.
inline ArchiveHandle* OpenMemoryArchive(const std::string& bytes) {
  return OpenArchive(bytes.data(), static_cast<uint32_t>(bytes.size()), ModeMemory);
}

// Text of a given length that deflates well but not trivially.
inline std::string SampleText(size_t length) {
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of sample text\n";
  text.resize(length);
  return text;
}

}  // namespace fixtures
