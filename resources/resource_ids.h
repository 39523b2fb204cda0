// The identifiers of the installer's resources and the banner's colour key,
// in one place for the resource scripts (windres reads the #defines), the
// code and the tests. Tools that cannot include this (Python) name it where
// they repeat a value.
#pragma once

#define CRATELOAD_PAYLOAD_ID 1    // RT_RCDATA: the ZIP archive the installer unpacks
#define CRATELOAD_BANNER_ID 101   // RT_BITMAP: the splash picture
#define CRATELOAD_ICON_ID 1       // RT_GROUP_ICON: the application icon
#define CRATELOAD_MANIFEST_ID 1   // RT_MANIFEST: the application manifest
#define CRATELOAD_VERSION_ID 1    // RT_VERSION: the version information pack writes (never read by the run)

#ifndef RC_INVOKED
#include <cstdint>

// Banner pixels of this colour are cut out of the window: red, green and
// blue all 128, as a COLORREF.
constexpr uint32_t kBannerColourKey = 0x808080;
#endif
