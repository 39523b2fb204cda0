// Constants of the PE/COFF format, as Microsoft documents it,
// in one place: the headers, section flags, data directories and the
// resource directory. Every multi-byte field is little-endian.
#pragma once

#include <cstdint>

namespace pe_format {

// MS-DOS header: "MZ", and at 0x3C the file offset of the PE signature.
constexpr uint16_t kDosSignature = 0x5A4D;
constexpr uint32_t kPeOffsetField = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"

// COFF file header, right after the signature.
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint32_t kMaxSections = 96;

// Optional header of a PE32 image: its fields' offsets from its start.
constexpr uint16_t kPe32Magic = 0x010B;
constexpr uint32_t kOptionalSizeOfCode = 4;
constexpr uint32_t kOptionalSizeOfInitializedData = 8;
constexpr uint32_t kOptionalSectionAlignment = 32;
constexpr uint32_t kOptionalFileAlignment = 36;
constexpr uint32_t kOptionalSizeOfImage = 56;
constexpr uint32_t kOptionalSizeOfHeaders = 60;
constexpr uint32_t kOptionalCheckSum = 64;
constexpr uint32_t kOptionalNumberOfRvaAndSizes = 92;
constexpr uint32_t kOptionalDataDirectories = 96;

// Data directories: an RVA (a file offset for the certificate table) and a size each.
constexpr uint32_t kDataDirectorySize = 8;
constexpr uint32_t kDirectoryResource = 2;
constexpr uint32_t kDirectoryCertificate = 4;
constexpr uint32_t kDirectoryBaseRelocation = 5;
constexpr uint32_t kDirectoryCount = 16;

// Section table entries.
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSectionVirtualSize = 8;
constexpr uint32_t kSectionVirtualAddress = 12;
constexpr uint32_t kSectionRawSize = 16;
constexpr uint32_t kSectionRawOffset = 20;
constexpr uint32_t kSectionCharacteristics = 36;
constexpr uint32_t kSectionContainsInitializedData = 0x00000040;

// Resource directory: a 16-byte table head (named and ID entry counts at
// 12 and 14), then 8-byte entries (name or ID, then the offset of a
// subdirectory, high bit set, or of a data entry), all offsets from the
// start of the resource data; 16-byte data entries (RVA, size, code page).
constexpr uint32_t kResourceTableSize = 16;
constexpr uint32_t kResourceEntrySize = 8;
constexpr uint32_t kResourceDataEntrySize = 16;
constexpr uint32_t kResourceHighBit = 0x80000000;
// Type, name, language: the three levels every resource sits below.
constexpr int kResourceLevels = 3;

// Resource types the installer carries.
constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeBitmap = 2;
constexpr uint16_t kTypeRcdata = 10;
constexpr uint16_t kTypeVersion = 16;
constexpr uint16_t kTypeGroupIcon = 14;
constexpr uint16_t kTypeManifest = 24;

// US English, what windres gives the stub's resources; neutral, the
// language of a version resource that pack writes.
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kLanguageNeutral = 0x0000;

// A version resource (VS_VERSIONINFO): nested blocks, each a 6-byte head
// (its length with its children, its value's length, 1 for text or 0 for
// binary), a UTF-16 key ending in a NUL, the value and the children, each
// on a 4-byte boundary from the resource's start. Every length is 16 bits.
constexpr uint32_t kVersionBlockHeadSize = 6;
constexpr uint32_t kVersionLargestBlock = 0xFFFF;
constexpr uint16_t kVersionValueBinary = 0;
constexpr uint16_t kVersionValueText = 1;
// The fixed part (VS_FIXEDFILEINFO): 13 32-bit fields, the first a signature.
constexpr uint32_t kFixedFileInfoSize = 52;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedFileInfoStructVersion = 0x00010000;
constexpr uint32_t kFixedFileFlagsMask = 0x3F;        // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kFixedFileOsNtWindows32 = 0x40004;  // VOS_NT_WINDOWS32
constexpr uint32_t kFixedFileTypeApp = 1;             // VFT_APP
// Unicode (UTF-16), the code page of the string table pack writes.
constexpr uint16_t kCodePageUnicode = 1200;

}  // namespace pe_format
