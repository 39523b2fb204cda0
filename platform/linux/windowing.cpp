// The simulated windowing: classes, windows, the message queue, painting
// requests and message boxes. Nothing reaches a screen; tests read the records.
#include <algorithm>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;

namespace platform_simulation {

// A window's handle is the address of its Window object. The search runs over every window ever
// created. Destroyed windows stay in the list with destroyed set and are not matched, so a handle
// used after DestroyWindow finds nothing and its caller fails.
Window* FindWindowObject(HWND handle) {
  for (Window* window : TheState().windows) {
    if (reinterpret_cast<HWND>(window) == handle && !window->record.destroyed) return window;
  }
  return nullptr;
}

// Returns copies of every record, destroyed windows included, in creation order, so tests can see
// a window's final state after it is gone.
std::vector<WindowRecord> Windows() {
  std::vector<WindowRecord> records;
  for (Window* window : TheState().windows) records.push_back(window->record);
  return records;
}

std::vector<ClassRecord> RegisteredClasses() {
  std::vector<ClassRecord> records;
  for (const RegisteredClass& c : TheState().classes) records.push_back(c.record);
  return records;
}

// Every box shown so far, copied out, oldest first.
std::vector<MessageBoxRecord> MessageBoxes() { return TheState().messageBoxes; }

// Stored for GetSystemMetrics; nothing checks the values.
void SetScreenSize(int width, int height, int fullScreenWidth, int fullScreenHeight) {
  State& s = TheState();
  s.screenWidth = width;
  s.screenHeight = height;
  s.fullWidth = fullScreenWidth;
  s.fullHeight = fullScreenHeight;
}

// The hook runs inside MessageBoxA after the box's record is stored; null turns it off.
void SetMessageBoxHook(void (*hook)(const MessageBoxRecord& box)) { TheState().messageBoxHook = hook; }

}  // namespace platform_simulation

using namespace platform_simulation;

namespace {

// Names compare exactly, case included. The returned pointer points into the class vector and
// stops being valid when a class is added or removed.
RegisteredClass* FindClass(LPCSTR name) {
  for (RegisteredClass& c : TheState().classes) {
    if (c.record.name == name) return &c;
  }
  return nullptr;
}

// Messages are delivered by calling the procedure at once, on the caller's stack, never through
// the queue.
LRESULT Send(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window->procedure(reinterpret_cast<HWND>(window), message, wParam, lParam);
}

}  // namespace

// When ShouldFail picks this call, it returns 0 before any check. A class name already registered
// is refused, whatever the instance. Atoms start at 0xC000 and rise by one for each class
// registered. The counter is static, so it is shared across the process and an unregistered
// class's atom is never handed out again.
ATOM RegisterClassExA(const WNDCLASSEXA* c) {
  if (ShouldFail(Call::RegisterClassExA)) return 0;
  if (!c || c->cbSize != sizeof(WNDCLASSEXA) || !c->lpszClassName || !c->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (FindClass(c->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The record keeps only whether any icon was given and whether a menu name was given, not the
  // handles.
  ClassRecord record{c->lpszClassName, c->style, c->cbClsExtra, c->cbWndExtra, c->hInstance, c->hCursor,
                     c->hbrBackground, c->hIcon || c->hIconSm, c->lpszMenuName != nullptr};
  TheState().classes.push_back(RegisteredClass{record, c->lpfnWndProc});
  Journal(std::string("RegisterClassExA ") + c->lpszClassName);
  static ATOM next = 0xC000;
  return next++;
}

// The instance is ignored. A class stays registered while any live window of it remains; destroyed
// windows do not count.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE /*instance*/) {
  State& s = TheState();
  RegisteredClass* c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (Window* window : s.windows) {
    if (!window->record.destroyed && window->record.className == className) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  // The pointer's offset from data() is the element's index.
  s.classes.erase(s.classes.begin() + (c - s.classes.data()));
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (ShouldFail(Call::CreateWindowExA)) return nullptr;
  RegisteredClass* c = className ? FindClass(className) : nullptr;
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  // needsPaint starts true, so once shown the window gets its first WM_PAINT from PeekMessageA or
  // UpdateWindow.
  Window* window = new Window{};
  window->procedure = c->procedure;
  window->needsPaint = true;
  WindowRecord& r = window->record;
  r.handle = reinterpret_cast<HWND>(window);
  r.className = className;
  r.title = windowName ? windowName : "";
  r.style = style;
  r.exStyle = exStyle;
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
  r.parent = parent;
  // The window is listed before any message is sent, so its procedure can already use the handle
  // during WM_NCCREATE and WM_CREATE.
  TheState().windows.push_back(window);

  CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // Because of ||, WM_CREATE is sent only when WM_NCCREATE returned nonzero. Either refusal (0
  // from WM_NCCREATE, -1 from WM_CREATE) marks the window destroyed without sending WM_DESTROY and
  // returns null. The window's record stays in Windows().
  if (!Send(window, WM_NCCREATE, 0, createParam) || Send(window, WM_CREATE, 0, createParam) == -1) {
    r.destroyed = true;
    return nullptr;
  }
  return r.handle;
}

// WM_DESTROY and WM_NCDESTROY are sent while the handle still resolves. The window is then marked
// destroyed and hidden, and every posted message aimed at it is dropped. A second call fails with
// ERROR_INVALID_WINDOW_HANDLE.
BOOL DestroyWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Send(window, WM_DESTROY, 0, 0);
  Send(window, WM_NCDESTROY, 0, 0);
  window->record.destroyed = true;
  window->record.visible = false;
  auto& queue = TheState().queue;
  queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
              queue.end());
  return TRUE;
}

// Only four messages get handling. WM_CLOSE destroys the window, WM_PAINT is passed through
// BeginPaint and EndPaint, WM_NCCREATE returns TRUE so that creation goes on, and WM_ERASEBKGND
// returns 1. Every other message returns 0.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE: DestroyWindow(handle); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    default: return 0;
  }
}

// Returns the earlier visibility, not success: showing a hidden window returns FALSE.
BOOL ShowWindow(HWND handle, int command) {
  Window* window = FindWindowObject(handle);
  if (!window) return FALSE;
  BOOL wasVisible = window->record.visible;
  window->record.visible = command != SW_HIDE;
  return wasVisible;
}

// Sends WM_PAINT directly, skipping the queue, and only when a paint is pending and the window is
// visible.
BOOL UpdateWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (!window) return FALSE;
  if (window->needsPaint && window->record.visible) Send(window, WM_PAINT, 0, 0);
  return TRUE;
}

// The rectangle and the erase flag are ignored: the whole window becomes due for painting.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL) {
  Window* window = FindWindowObject(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  window->needsPaint = true;
  return TRUE;
}

// An unknown index sets ERROR_INVALID_PARAMETER and returns 0, the same as a stored zero, so a
// result of 0 alone does not show failure.
LONG GetWindowLongA(HWND handle, int index) {
  Window* window = FindWindowObject(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(window->record.style);
    case GWL_EXSTYLE: return static_cast<LONG>(window->record.exStyle);
    case GWL_USERDATA: return window->record.userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// The old value is read first through GetWindowLongA, which also sets ERROR_INVALID_PARAMETER for
// an unknown index. Each user-data write is appended to userDataWrites, so tests can see the whole
// sequence, not only the last value.
LONG SetWindowLongA(HWND handle, int index, LONG value) {
  Window* window = FindWindowObject(handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG previous = GetWindowLongA(handle, index);
  switch (index) {
    case GWL_STYLE: window->record.style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: window->record.exStyle = static_cast<DWORD>(value); break;
    case GWL_USERDATA:
      window->record.userData = value;
      window->record.userDataWrites.push_back(value);
      break;
    default: return 0;
  }
  return previous;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  Window* window = FindWindowObject(handle);
  if (!window) return FALSE;
  const WindowRecord& r = window->record;
  *rect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  return TRUE;
}

int GetSystemMetrics(int index) {
  const State& s = TheState();
  switch (index) {
    case SM_CXSCREEN: return s.screenWidth;
    case SM_CYSCREEN: return s.screenHeight;
    case SM_CXFULLSCREEN: return s.fullWidth;
    case SM_CYFULLSCREEN: return s.fullHeight;
    default: return 0;
  }
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  // System cursors only; each name stands for one fixed handle.
  if (instance || !IS_INTRESOURCE(cursorName)) return nullptr;
  // IDC_WAIT (32514) gives the handle 0x17F02; adding 0x10000 keeps every handle nonzero, even for
  // id 0.
  return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(cursorName) + 0x10000);
}

// The filter range is ignored. Posted messages come first, oldest first. When a window is given,
// only messages for that window match, so messages posted with no window, WM_QUIT among them, are
// skipped. The function returns straight after erase, so the invalidated iterator is never used.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT, UINT, UINT removeMessage) {
  State& s = TheState();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (window && it->hwnd != window) continue;
    *msg = *it;
    if (removeMessage & PM_REMOVE) s.queue.erase(it);
    return TRUE;
  }
  // As on Windows, WM_PAINT is made when nothing else waits, and keeps
  // coming until the window is painted.
  for (Window* w : s.windows) {
    HWND handle = reinterpret_cast<HWND>(w);
    if (w->needsPaint && w->record.visible && !w->record.destroyed && (!window || window == handle)) {
      *msg = MSG{handle, WM_PAINT, 0, 0, 0, POINT{0, 0}};
      return TRUE;
    }
  }
  return FALSE;
}

// No key translation is done; the result is always FALSE.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// A message for no window or for a destroyed one, such as WM_QUIT, is dropped with the result 0.
LRESULT DispatchMessageA(const MSG* msg) {
  Window* window = FindWindowObject(msg->hwnd);
  return window ? Send(window, msg->message, msg->wParam, msg->lParam) : 0;
}

// A null window is accepted, and the message is queued with no target.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !FindWindowObject(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  TheState().queue.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
  return TRUE;
}

// The exit code travels in wParam. Because WM_QUIT is queued, it arrives after the messages posted
// before it.
void PostQuitMessage(int exitCode) {
  TheState().queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, POINT{0, 0}});
}

// A null text or caption is stored as empty. The answer is always IDOK, so code waiting for
// another button never sees it.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  State& s = TheState();
  s.messageBoxes.push_back(MessageBoxRecord{owner, text ? text : "", caption ? caption : "", type});
  if (s.messageBoxHook) s.messageBoxHook(s.messageBoxes.back());
  return IDOK;
}
