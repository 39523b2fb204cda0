// Shows the splash banner with the real bitmap for a while, as the installer
// does, and writes where it put the window, so a test can take a screenshot
// of the display and check what appears.
//
// Usage: banner_preview.exe SECONDS REPORT_FILE
#include <cstdio>
#include <cstdlib>

#include "banner/splash_banner.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: banner_preview SECONDS REPORT_FILE\n");
    return 2;
  }
  int seconds = std::atoi(argv[1]);
  SplashBanner banner(GetModuleHandleA(nullptr));
  banner.LoadBannerBitmap();
  banner.SetColourKey(kBannerColourKey);
  HWND window = banner.Show();
  RECT rect = {};
  GetWindowRect(window, &rect);

  // Let the window reach the screen before telling anyone where it is.
  for (int i = 0; i < 10; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(50);
  }
  FILE* report = std::fopen(argv[2], "w");
  if (!report) return 1;
  std::fprintf(report, "window %ld %ld %ld %ld\n", static_cast<long>(rect.left), static_cast<long>(rect.top),
               static_cast<long>(rect.right - rect.left), static_cast<long>(rect.bottom - rect.top));
  std::fprintf(report, "fullscreen %d %d\n", GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
  std::fprintf(report, "layered %d\n", (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) ? 1 : 0);
  std::fclose(report);

  for (int i = 0; i < seconds * 20; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(50);
  }
  banner.Destroy();
  return 0;
}
