/*
 * Drains the queue without blocking; a WM_QUIT sets quitRequested for good, and later calls return
 * at once.
 */
#include "driver/message_pump.h"

#include "platform/win32.h"

bool quitRequested = false;

void PumpMessages() {
  if (quitRequested) return;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quitRequested = true;
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
