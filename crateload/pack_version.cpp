#include "crateload/pack_version.h"

#include <cstdint>
#include <string>
#include <vector>

#include "crateload/whole_files.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "peimage/version_info.h"
#include "ziparchive/archive.h"
#include "ziparchive/name_rules.h"

namespace {

// A setup program larger than this is not unpacked into memory to read its
// version information: such a program is rare, and the installer then
// carries the options' version information alone.
constexpr uint32_t kLargestSetupProgramRead = 256u << 20;

struct TextOption {
  const char* VersionRequest::*field;
  const char* key;
};
const TextOption kTextOptions[] = {
    {&VersionRequest::company, "CompanyName"},      {&VersionRequest::description, "FileDescription"},
    {&VersionRequest::copyright, "LegalCopyright"}, {&VersionRequest::productName, "ProductName"},
};

std::string BuildProblem(pe::VersionBuild build) {
  return build == pe::VersionBuild::NotUtf8
             ? "a version text is not UTF-8"
             : "the version texts are too long: a version resource holds at most " +
                   std::to_string(pe_format::kVersionLargestBlock) + " bytes, about 32000 characters in all";
}

// The request's fields over `info`. False, with `problem`, for a version
// that is not numbers.
bool ApplyRequest(const VersionRequest& request, pe::VersionInfo* info, std::string* problem) {
  struct NumberOption {
    const char* text;
    pe::VersionNumber* number;
    const char* textKey;
    const char* flag;
  };
  const char* fileVersion = request.fileVersion ? request.fileVersion : request.productVersion;
  for (const NumberOption& option : {NumberOption{request.productVersion, &info->productVersion, "ProductVersion",
                                                  "--product-version"},
                                     NumberOption{fileVersion, &info->fileVersion, "FileVersion",
                                                  request.fileVersion ? "--file-version" : "--product-version"}}) {
    if (!option.text) continue;
    if (!pe::ParseVersionNumber(option.text, option.number)) {
      *problem = std::string(option.flag) + " must be one to four numbers from 0 to 65535 joined by dots (like 2.1 or "
                 "1.0.3.7), not \"" + option.text + "\"";
      return false;
    }
    info->SetText(option.textKey, option.text);
  }
  for (const TextOption& option : kTextOptions) {
    if (request.*option.field) info->SetText(option.key, request.*option.field);
  }
  return true;
}

// The version information of a setup program, when it is a PE image with
// one: true with `info`; false with `warning` when it has one that cannot
// be read; false alone when it has none.
bool SetupProgramVersion(const std::string& program, pe::VersionInfo* info, std::string* warning) {
  pe::PeImage image;
  if (program.empty() || image.Read(reinterpret_cast<const uint8_t*>(program.data()), program.size()) != pe::PeResult::Ok) {
    return false;
  }
  for (const pe::Resource& resource : image.Resources()) {
    if (resource.type.isString || resource.type.id != pe_format::kTypeVersion) continue;
    if (pe::ReadVersionInfo(resource.data, info)) return true;
    *warning = std::string("the version information of ") + kSetupProgramName + " cannot be read; it is not copied";
    return false;
  }
  return false;
}

}  // namespace

bool VersionRequest::Any() const {
  return productName || productVersion || company || description || copyright || fileVersion;
}

std::string VersionRequestProblem(const VersionRequest& request, const std::string& outputName) {
  if (!request.Any()) return "";
  std::string resource, problem, warning;
  return InstallerVersionResource(request, "", outputName, &resource, &problem, &warning) ? "" : problem;
}

std::string SetupProgramFromArchive(ArchiveHandle* archive) {
  std::string program;
  ItemRecord whole;
  int32_t count = GetArchiveItem(archive, -1, &whole) == ResultOk ? whole.index : 0;
  for (int32_t i = 0; i < count; ++i) {
    ItemRecord item;
    if (GetArchiveItem(archive, i, &item) != ResultOk || HasPathSeparator(item.name) ||
        !IsSetupProgramName(item.name) || item.uncompressedSize > kLargestSetupProgramRead) {
      continue;
    }
    // One byte more than the entry: it arrives in one piece, and the call
    // after it brings the CRC-32's verdict.
    std::vector<char> bytes(static_cast<size_t>(item.uncompressedSize) + 1);
    int32_t result;
    do {
      result = UnpackArchiveItem(archive, i, bytes.data(), static_cast<uint32_t>(bytes.size()), ModeMemory);
    } while (result == ResultMoreData);
    if (result == ResultOk) program.assign(bytes.data(), item.uncompressedSize);
    break;
  }
  return program;
}

std::string SetupProgramFromFile(const WideString& path, uint64_t size) {
  std::string program;
  DWORD error = 0;
  if (size > kLargestSetupProgramRead || !ReadWholeFile(path.c_str(), &program, &error)) return "";
  return program;
}

bool InstallerVersionResource(const VersionRequest& request, const std::string& setupProgram,
                              const std::string& outputName, std::string* resource, std::string* problem,
                              std::string* warning) {
  resource->clear();
  pe::VersionInfo info;
  bool copied = SetupProgramVersion(setupProgram, &info, warning);
  if (!copied && !request.Any()) return true;
  if (!copied) info = pe::NewApplicationVersionInfo();
  if (!ApplyRequest(request, &info, problem)) return false;
  info.SetText("OriginalFilename", outputName);
  pe::VersionBuild build = pe::BuildVersionInfo(info, resource);
  if (build != pe::VersionBuild::Ok) {
    *problem = BuildProblem(build);
    return false;
  }
  return true;
}
