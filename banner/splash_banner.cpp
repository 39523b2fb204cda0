/*
 * Builds the banner window and keeps its state. The constructor looks up the layering call once.
 * LoadBannerBitmap or AttachBitmap sets the bitmap and the window size. Show registers the class,
 * creates the centred popup and applies the colour key. The window procedure reaches the banner
 * through a file-level pointer, set on WM_CREATE from the create parameter. Attach the bitmap
 * before Show, because Show reads the width and height when it creates the window.
 */
#include "banner/splash_banner.h"

#include "common/function_lookup.h"
#include "resources/resource_ids.h"

namespace {

constexpr char kClassName[] = "SPLASH";
constexpr char kTitle[] = "Banner";
constexpr UINT kClassStyle = CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
constexpr int kWindowExtraBytes = 30;
constexpr DWORD kExtendedStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

typedef BOOL(WINAPI* SetLayeredWindowAttributesFunction)(HWND, COLORREF, BYTE, DWORD);

// Absent on platforms without layered windows; looked up at construction.
SetLayeredWindowAttributesFunction setLayeredWindowAttributes = nullptr;

// The banner that the window procedure serves: one per process.
SplashBanner* servedBanner = nullptr;

// Centres a length on the screen; one larger than the screen starts at 0
// instead of wrapping around to a place far off screen.
int CentredPosition(int screen, uint32_t length) {
  uint32_t available = screen > 0 ? static_cast<uint32_t>(screen) : 0;
  // With a screen of 1024 and a length of 400, this gives (1024 - 400) / 2 = 312. A length of 1200
  // gives 0, and a negative screen metric counts as 0.
  return available > length ? static_cast<int>((available - length) / 2) : 0;
}

}  // namespace

SplashBanner::SplashBanner(HINSTANCE instance)
    : window_(nullptr),
      colourKey_(0),
      width_(0),
      height_(0),
      bitmap_(nullptr),
      className_(kClassName),
      instance_(instance) {
  setLayeredWindowAttributes = LookUpFunction<SetLayeredWindowAttributesFunction>(GetModuleHandleA("USER32.DLL"),
                                                                                "SetLayeredWindowAttributes");
}

SplashBanner::~SplashBanner() {
  AttachBitmap(nullptr);
  // A window procedure that outlives its banner must not serve a freed object.
  if (servedBanner == this) servedBanner = nullptr;
}

void SplashBanner::LoadBannerBitmap() { AttachBitmap(LoadBitmapA(instance_, MAKEINTRESOURCEA(CRATELOAD_BANNER_ID))); }

bool SplashBanner::AttachBitmap(HBITMAP bitmap) {
  if (bitmap_) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  // A null bitmap leaves width_ and height_ as they were; only the held bitmap is deleted.
  if (!bitmap) return true;
  bitmap_ = bitmap;
  BITMAP info;
  if (!GetObjectA(bitmap_, sizeof info, &info)) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    return false;
  }
  width_ = static_cast<uint32_t>(info.bmWidth);
  height_ = static_cast<uint32_t>(info.bmHeight);
  return true;
}

void SplashBanner::SetColourKey(COLORREF key) {
  colourKey_ = key;
  ApplyLayering();
}

void SplashBanner::ApplyLayering() {
  // Because 0 means no cutting, black can never serve as the key. Without the looked-up function
  // the window stays unlayered and shows the whole bitmap.
  if (!window_ || !setLayeredWindowAttributes || colourKey_ == 0) return;
  SetWindowLongA(window_, GWL_EXSTYLE, GetWindowLongA(window_, GWL_EXSTYLE) | WS_EX_LAYERED);
  setLayeredWindowAttributes(window_, colourKey_, 0, LWA_COLORKEY);
}

HWND SplashBanner::Show() {
  // Destroying the earlier window also unregisters its class, so registering the same class name
  // below can succeed again.
  Destroy();

  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.cbWndExtra = kWindowExtraBytes;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_WAIT);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  windowClass.lpszClassName = className_;
  if (!RegisterClassExA(&windowClass)) return nullptr;

  int x = CentredPosition(GetSystemMetrics(SM_CXFULLSCREEN), width_);
  int y = CentredPosition(GetSystemMetrics(SM_CYFULLSCREEN), height_);
  window_ = CreateWindowExA(kExtendedStyle, className_, kTitle, WS_POPUP, x, y, static_cast<int>(width_),
                            static_cast<int>(height_), nullptr, nullptr, nullptr, this);
  if (window_) {
    // Layering is also applied here so that a key set before the window existed takes effect now.
    ApplyLayering();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
  }
  return window_;
}

bool SplashBanner::Destroy() {
  if (!window_) return false;
  DestroyWindow(window_);
  window_ = nullptr;
  // The class is unregistered only after its window has been destroyed.
  UnregisterClassA(className_, GetModuleHandleA(nullptr));
  return true;
}

void SplashBanner::Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (bitmap_) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap_);
    // Copies the bitmap at its own size to the top left, which fills the window because the window
    // was created at that size.
    BitBlt(dc, 0, 0, static_cast<int>(width_), static_cast<int>(height_), memory, 0, 0, SRCCOPY);
    // The previous object is selected back before DeleteDC, so the bitmap is not left in a deleted
    // DC and later paints can select it again.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK SplashBanner::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    // WM_CREATE arrives inside CreateWindowExA, carrying the pointer passed as its last argument.
    servedBanner = static_cast<SplashBanner*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
  }
  // Messages before WM_CREATE, or after the destructor cleared the pointer, go to the default
  // procedure.
  if (!servedBanner) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    servedBanner->Paint(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
