// The splash banner: a borderless, topmost popup centred on the screen that
// shows one bitmap. Where the platform has layered windows, every pixel of
// the colour key is cut out, so the banner can have any outline.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class SplashBanner {
 public:
  // Looks up SetLayeredWindowAttributes in USER32.DLL; no window yet.
  explicit SplashBanner(HINSTANCE instance);
  // Deletes the bitmap; the window must have been destroyed by Destroy().
  virtual ~SplashBanner();
  SplashBanner(const SplashBanner&) = delete;
  SplashBanner& operator=(const SplashBanner&) = delete;

  // Loads the banner bitmap resource of the instance and attaches it.
  void LoadBannerBitmap();
  // Holds `bitmap` (or none) in place of the current one, which is deleted.
  // False, with no bitmap held, when its dimensions cannot be read.
  bool AttachBitmap(HBITMAP bitmap);
  // Stores the key (0: no cutting) and applies it to an existing window.
  void SetColourKey(COLORREF key);
  // Replaces any window with a new one, shown and painted: its handle, or
  // none when the class or the window cannot be made.
  HWND Show();
  // Destroys the window and unregisters the class: true if a window existed.
  bool Destroy();
  HWND Window() const { return window_; }

 private:
  void ApplyLayering();
  void Paint(HWND window);
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_;
  COLORREF colourKey_;
  uint32_t width_;
  uint32_t height_;
  HBITMAP bitmap_;
  const char* className_;
  HINSTANCE instance_;
};
