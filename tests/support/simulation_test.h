// The base of every test that runs code over the Linux platform layer's
// recording simulation: a fresh simulated machine and no armed faults before
// each test, and again after it, whatever the test did.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation.h"
#include "tests/support/temp_files.h"

namespace fixtures {

// The real banner picture as the executable carries it: a DIB, without the
// BMP file's own 14-byte header.
inline std::string BannerDib() {
  return ReadFileBytes(std::string(CRATELOAD_SOURCE_DIR) + "/resources/banner.bmp").substr(14);
}

class SimulationTest : public testing::Test {
 protected:
  void SetUp() override {
    platform_simulation::Reset();
    platform_faults::Reset();
  }
  void TearDown() override {
    platform_faults::Reset();
    platform_simulation::Reset();
  }
};

}  // namespace fixtures
