// The picture files a publisher gives crateload pack, turned into the
// resources an executable carries: a BMP file into a bitmap resource, an
// .ico file into icon images and the group that lists them. Every size and
// offset in the files is checked against what the file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// An RT_BITMAP resource from a BMP file: the file without its 14-byte file
// header. Only an uncompressed 24-bit picture whose header agrees with the
// file's length is taken; otherwise false with `why` ("a 32-bit picture").
bool BitmapResourceFromBmp(const std::string& file, std::string* dib, std::string* why);

// The pieces of an .ico file as resources: one RT_ICON image per picture,
// and the RT_GROUP_ICON record, whose entries name the images by the
// identifiers given (one per picture, in the file's order). False with `why`
// when the file is no icon or its directory points outside it.
struct IconResources {
  std::vector<std::string> images;
  std::string group;
};
bool IconResourcesFromIco(const std::string& file, const std::vector<uint16_t>& ids, IconResources* icon,
                          std::string* why);

// The RT_ICON identifiers an RT_GROUP_ICON record names, in its order: one
// for each whole entry after its head, whatever count the head states.
std::vector<uint16_t> IconGroupImageIds(const std::string& group);

// How many pictures an .ico file holds (0 when it is no icon), so that the
// caller can choose their identifiers first.
size_t IconImageCount(const std::string& file);

}  // namespace pe
