/*
 * Simulates GDI bitmaps, device contexts and blits as heap GdiObjects listed in
 * TheState().gdiObjects, so tests can count live objects and read back every BitBlt. Handles are
 * raw object pointers, checked against that list before use. A static stock brush and a static
 * default bitmap sit outside the list and are never freed. A DC begins holding the default bitmap,
 * SelectObject swaps what it holds, and BitBlt records the destination's window along with the
 * source's selected object.
 */
#include <algorithm>
#include <cstring>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation_state.h"

using namespace platform_simulation;

namespace {

GdiObject stockBrush{GdiObject::StockBrush, 0, 0, nullptr, nullptr};
GdiObject defaultBitmap{GdiObject::Bitmap, 1, 1, nullptr, nullptr};  // what a new DC holds

HGDIOBJ Handle(GdiObject* object) { return reinterpret_cast<HGDIOBJ>(object); }

HGDIOBJ NewObject(GdiObject object) {
  GdiObject* made = new GdiObject(object);
  TheState().gdiObjects.push_back(made);
  return Handle(made);
}

// Frees only when the handle is listed and of the expected kind. DeleteDC on a bitmap or
// DeleteObject on a DC therefore returns false and frees nothing.
bool Free(HGDIOBJ handle, GdiObject::Kind kind) {
  auto& objects = TheState().gdiObjects;
  auto it = std::find(objects.begin(), objects.end(), reinterpret_cast<GdiObject*>(handle));
  if (it == objects.end() || (*it)->kind != kind) return false;
  delete *it;
  objects.erase(it);
  return true;
}

}  // namespace

namespace platform_simulation {

GdiObject* FindGdiObject(HGDIOBJ handle) {
  GdiObject* object = reinterpret_cast<GdiObject*>(handle);
  // The two static objects are never in the list, so they are recognised by address.
  if (object == &stockBrush || object == &defaultBitmap) return object;
  auto& objects = TheState().gdiObjects;
  return std::find(objects.begin(), objects.end(), object) != objects.end() ? object : nullptr;
}

std::vector<BlitRecord> Blits() { return TheState().blits; }

int LiveGdiObjects() { return static_cast<int>(TheState().gdiObjects.size()); }

}  // namespace platform_simulation

HGDIOBJ GetStockObject(int object) { return object == LTGRAY_BRUSH ? Handle(&stockBrush) : nullptr; }

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR bitmapName) {
  if (platform_faults::ShouldFail(platform_faults::Call::LoadBitmapA)) return nullptr;
  if (!IS_INTRESOURCE(bitmapName)) return nullptr;
  // Looks up resource type 2 under the integer id. Fewer than 12 bytes cannot hold the header
  // fields read below.
  const std::string* dib =
      platform_simulation::FindResourceBytes(2, static_cast<WORD>(reinterpret_cast<uintptr_t>(bitmapName)));
  if (!dib || dib->size() < 12) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // A DIB resource starts with a BITMAPINFOHEADER: size, width, height, in
  // the machine's own order, as Windows reads it.
  LONG width = 0, height = 0;
  std::memcpy(&width, dib->data() + 4, sizeof width);
  std::memcpy(&height, dib->data() + 8, sizeof height);
  // A negative height marks a top-down DIB, and the object keeps only its magnitude.
  return NewObject(GdiObject{GdiObject::Bitmap, width, height < 0 ? -height : height, nullptr, nullptr});
}

int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) {
  GdiObject* object = FindGdiObject(handle);
  if (!object || object->kind != GdiObject::Bitmap || size < static_cast<int>(sizeof(BITMAP))) return 0;
  // Rows are 24-bit and padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16.
  BITMAP info{0, object->width, object->height, ((object->width * 3 + 3) / 4) * 4, 1, 24, nullptr};
  std::memcpy(buffer, &info, sizeof info);
  return sizeof info;
}

BOOL DeleteObject(HGDIOBJ handle) {
  GdiObject* object = FindGdiObject(handle);
  // Deleting a stock object succeeds without freeing it.
  if (object == &stockBrush || object == &defaultBitmap) return TRUE;
  return Free(handle, GdiObject::Bitmap);
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  Window* window = FindWindowObject(handle);
  if (!window) return nullptr;
  window->needsPaint = false;
  window->record.paints++;
  HDC dc = reinterpret_cast<HDC>(NewObject(GdiObject{GdiObject::WindowDc, 0, 0, handle, Handle(&defaultBitmap)}));
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->fErase = TRUE;
  paint->rcPaint = RECT{0, 0, window->record.width, window->record.height};
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  return Free(reinterpret_cast<HGDIOBJ>(paint->hdc), GdiObject::WindowDc);
}

HDC CreateCompatibleDC(HDC) {
  return reinterpret_cast<HDC>(NewObject(GdiObject{GdiObject::MemoryDc, 0, 0, nullptr, Handle(&defaultBitmap)}));
}

BOOL DeleteDC(HDC dc) { return Free(reinterpret_cast<HGDIOBJ>(dc), GdiObject::MemoryDc); }

// Returns what the DC held before, so the first select on a new DC returns the default bitmap
// handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  GdiObject* target = FindGdiObject(reinterpret_cast<HGDIOBJ>(dc));
  if (!target || !FindGdiObject(object)) return nullptr;
  HGDIOBJ previous = target->selected;
  target->selected = object;
  return previous;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int, int, DWORD rop) {
  GdiObject* to = FindGdiObject(reinterpret_cast<HGDIOBJ>(destination));
  GdiObject* from = FindGdiObject(reinterpret_cast<HGDIOBJ>(source));
  if (!to || !from) return FALSE;
  // Source coordinates are ignored. The record keeps only the destination rectangle and window,
  // the source DC's selected object and the raster operation.
  TheState().blits.push_back(BlitRecord{to->window, x, y, width, height, from->selected, rop});
  return TRUE;
}
