// The splash banner against the Linux platform layer's recording simulation:
// which window, class, layering and painting it asks for.
#include "banner/splash_banner.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation.h"
#include "resources/resource_ids.h"
#include "tests/support/simulation_test.h"
#include "tests/support/temp_files.h"

namespace sim = platform_simulation;
using platform_faults::Call;

namespace {

constexpr WORD kResourceTypeBitmap = 2;  // RT_BITMAP as the integer the simulation takes

// A DIB header for a bitmap of the given size (pixels are never read).
std::string DibOfSize(int32_t width, int32_t height) {
  // Builds only the 40-byte BITMAPINFOHEADER, writing width little-endian into bytes 4 to 7 and
  // height into 8 to 11, so 2000 (0x07D0) becomes D0 07 00 00 at offset 4.
  std::string dib(40, '\0');
  for (int i = 0; i < 4; ++i) {
    dib[4 + i] = static_cast<char>((static_cast<uint32_t>(width) >> (8 * i)) & 0xFF);
    dib[8 + i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
  }
  // Only the low byte of the header size field is written; the other three bytes stay zero, so the
  // field reads 40.
  dib[0] = 40;
  return dib;
}

// Each test starts with the banner bitmap added as a bitmap resource under CRATELOAD_BANNER_ID, so
// LoadBannerBitmap finds it; a test that needs no bitmap calls sim::Reset after this setup.
class Banner : public fixtures::SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    sim::AddResource(kResourceTypeBitmap, CRATELOAD_BANNER_ID, fixtures::BannerDib());
  }

  // Checks for exactly one window without stopping the test, and returns a default record when
  // there is none so the caller never indexes an empty vector.
  sim::WindowRecord Only() {
    std::vector<sim::WindowRecord> windows = sim::Windows();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? sim::WindowRecord{} : windows.front();
  }
};

}  // namespace

// The inner block ends the banner's lifetime before the GDI object count is checked at the end.
TEST_F(Banner, ShowsACentredKeyedPopupPaintedWithTheBitmap) {
  {
    SplashBanner banner(nullptr);
    banner.LoadBannerBitmap();
    banner.SetColourKey(kBannerColourKey);
    HWND window = banner.Show();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(banner.Window(), window);

    sim::WindowRecord w = Only();
    EXPECT_EQ(w.className, "SPLASH");
    EXPECT_EQ(w.title, "Banner");
    EXPECT_EQ(w.style, WS_POPUP);
    EXPECT_EQ(w.exStyle, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED);
    EXPECT_EQ(w.parent, nullptr);
    // Centred in the 1024 x 742 full-screen work area.
    EXPECT_EQ(w.x, (1024 - 272) / 2);
    // Integer division gives (1024 - 272) / 2 = 376 for x and (742 - 275) / 2 = 233 for y.
    EXPECT_EQ(w.y, (742 - 275) / 2);
    EXPECT_EQ(w.width, 272);
    EXPECT_EQ(w.height, 275);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.layeredAttributesSet);
    EXPECT_EQ(w.layeredKey, kBannerColourKey);
    // With only LWA_COLORKEY in the flags the alpha value is not applied, so it stays 0.
    EXPECT_EQ(w.layeredAlpha, 0);
    EXPECT_EQ(w.layeredFlags, LWA_COLORKEY);
    // Painted once, synchronously, with the whole bitmap at the top left.
    EXPECT_EQ(w.paints, 1);
    ASSERT_EQ(sim::Blits().size(), 1u);
    sim::BlitRecord blit = sim::Blits().front();
    EXPECT_EQ(blit.window, window);
    EXPECT_EQ(blit.x, 0);
    EXPECT_EQ(blit.y, 0);
    EXPECT_EQ(blit.width, 272);
    EXPECT_EQ(blit.height, 275);
    EXPECT_NE(blit.bitmap, nullptr);
    EXPECT_EQ(blit.rop, SRCCOPY);

    ASSERT_EQ(sim::RegisteredClasses().size(), 1u);
    sim::ClassRecord c = sim::RegisteredClasses().front();
    EXPECT_EQ(c.name, "SPLASH");
    EXPECT_EQ(c.style, 0x3000u);
    EXPECT_EQ(c.classExtra, 0);
    EXPECT_EQ(c.windowExtra, 30);
    EXPECT_EQ(c.instance, GetModuleHandleA(nullptr));
    EXPECT_EQ(c.cursor, LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_EQ(c.background, GetStockObject(LTGRAY_BRUSH));
    EXPECT_FALSE(c.hasIcon);
    EXPECT_FALSE(c.hasMenu);

    // The first Destroy removes the window and unregisters the class; with no window left, the
    // second returns false.
    EXPECT_TRUE(banner.Destroy());
    EXPECT_TRUE(sim::Windows().front().destroyed);
    EXPECT_TRUE(sim::RegisteredClasses().empty());
    EXPECT_FALSE(banner.Destroy());
  }
  EXPECT_EQ(sim::LiveGdiObjects(), 0);  // the bitmap went with the banner
}

// The user data is set before the pump so the test can see that the second paint leaves it as it
// was.
TEST_F(Banner, RepaintsWhenInvalidatedAndThePumpRuns) {
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  HWND window = banner.Show();
  SetWindowLongA(window, GWL_USERDATA, 50);
  InvalidateRect(window, nullptr, TRUE);
  // Invalidation only queues a repaint; draining the queue with PM_REMOVE and dispatching each
  // message is what runs the second paint and blit.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(Only().paints, 2);
  EXPECT_EQ(Only().userData, 50);
  EXPECT_EQ(sim::Blits().size(), 2u);
  banner.Destroy();
}

// One layering scenario: whether layered windows are offered, the colour key, whether it is set
// before or after Show, and whether layering is expected.
struct KeyCase {
  const char* what;
  bool layeredAvailable;
  COLORREF key;
  bool keyBeforeShow;
  bool expectLayered;
};

class BannerLayering : public Banner, public testing::WithParamInterface<KeyCase> {};

TEST_P(BannerLayering, CutsTheKeyOnlyWhereItCan) {
  const KeyCase& c = GetParam();
  sim::SetLayeredWindowsAvailable(c.layeredAvailable);
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  if (c.keyBeforeShow) banner.SetColourKey(c.key);
  ASSERT_NE(banner.Show(), nullptr);
  if (!c.keyBeforeShow) banner.SetColourKey(c.key);
  sim::WindowRecord w = Only();
  EXPECT_EQ((w.exStyle & WS_EX_LAYERED) != 0, c.expectLayered);
  EXPECT_EQ(w.layeredAttributesSet, c.expectLayered);
  if (c.expectLayered) {
    EXPECT_EQ(w.layeredKey, c.key);
  }
  banner.Destroy();
}

// Each case is reported under its what string; together they cover keying before and after Show,
// no key, and no layered-window support.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerLayering,
    testing::Values(KeyCase{"KeyBeforeShow", true, 0x808080, true, true},
                    KeyCase{"KeyAfterShow", true, 0x808080, false, true},
                    KeyCase{"NoKey", true, 0, true, false},
                    KeyCase{"NoLayeredWindows", false, 0x808080, true, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

TEST_F(Banner, WithoutABitmapShowsAnEmptyWindow) {
  // Reset clears the resource the fixture added, so LoadBannerBitmap finds nothing and the window
  // has zero size.
  sim::Reset();  // no bitmap resource
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  ASSERT_NE(banner.Show(), nullptr);
  sim::WindowRecord w = Only();
  EXPECT_EQ(w.width, 0);
  EXPECT_EQ(w.height, 0);
  EXPECT_EQ(w.x, 1024 / 2);
  EXPECT_EQ(w.paints, 1);
  EXPECT_TRUE(sim::Blits().empty());
  banner.Destroy();
}

TEST_F(Banner, ABitmapLargerThanTheScreenStartsAtTheEdge) {
  sim::AddResource(kResourceTypeBitmap, CRATELOAD_BANNER_ID, DibOfSize(2000, 300));
  // Centring would give (800 - 2000) / 2 = -600, yet the window starts at 0; vertically it centres
  // in the 574-pixel height given last, at (574 - 300) / 2 = 137.
  sim::SetScreenSize(800, 600, 800, 574);
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  banner.Show();
  sim::WindowRecord w = Only();
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, (574 - 300) / 2);
  EXPECT_EQ(w.width, 2000);
  banner.Destroy();
}

TEST_F(Banner, AttachBitmapReplacesAndRefusesWhatItCannotMeasure) {
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  // Loading leaves one live GDI object; attaching another must delete it, and attaching null drops
  // the count to zero.
  EXPECT_EQ(sim::LiveGdiObjects(), 1);
  HBITMAP other = LoadBitmapA(nullptr, MAKEINTRESOURCEA(CRATELOAD_BANNER_ID));
  EXPECT_TRUE(banner.AttachBitmap(other));
  EXPECT_EQ(sim::LiveGdiObjects(), 1);  // the first bitmap was deleted
  EXPECT_TRUE(banner.AttachBitmap(nullptr));
  EXPECT_EQ(sim::LiveGdiObjects(), 0);
  // A handle whose dimensions cannot be read is not kept.
  HBRUSH notABitmap = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  EXPECT_FALSE(banner.AttachBitmap(notABitmap));
}

TEST_F(Banner, ShowFailsWhenTheClassOrWindowCannotBeMade) {
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  // This fault covers only the next attempt: the following Show registers the class and then fails
  // at window creation.
  platform_faults::FailCall(Call::RegisterClassExA);
  EXPECT_EQ(banner.Show(), nullptr);
  EXPECT_TRUE(sim::Windows().empty());

  platform_faults::FailCall(Call::CreateWindowExA);
  EXPECT_EQ(banner.Show(), nullptr);
  EXPECT_EQ(banner.Window(), nullptr);
  // The class stays registered, so the next Show fails at registration.
  EXPECT_EQ(sim::RegisteredClasses().size(), 1u);
  EXPECT_EQ(banner.Show(), nullptr);
  EXPECT_FALSE(banner.Destroy());
}

// A second Show destroys the first window and makes a new one, and both records stay in creation
// order.
TEST_F(Banner, ShowingAgainReplacesTheWindow) {
  SplashBanner banner(nullptr);
  banner.LoadBannerBitmap();
  HWND first = banner.Show();
  HWND second = banner.Show();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  std::vector<sim::WindowRecord> windows = sim::Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0].destroyed);
  EXPECT_FALSE(windows[1].destroyed);
  banner.Destroy();
}
