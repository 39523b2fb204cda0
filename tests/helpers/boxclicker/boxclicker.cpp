// Answers the message boxes of other programs, for end-to-end tests: finds
// every visible top-level window of the dialog class "#32770", appends its
// caption and text to a log (one line each, caption and text separated by a
// tab, CR and LF written as \r and \n), waits a moment so the screen can be
// seen, and presses OK. Runs until STOP_FILE exists.
//
// Usage: boxclicker.exe LOG_FILE STOP_FILE [DELAY_MS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Pending {
  HWND window;
  DWORD seenAt;
  DWORD lastPress;
};

std::vector<Pending> boxes;
std::vector<HWND> logged;
FILE* logFile = nullptr;

std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') out += "\\r";
    else if (*p == '\n') out += "\\n";
    else if (*p == '\t') out += "\\t";
    else if (*p == '\\') out += "\\\\";
    else out += *p;
  }
  return out;
}

BOOL CALLBACK Visit(HWND window, LPARAM) {
  char className[64];
  if (!IsWindowVisible(window) || !GetClassNameA(window, className, sizeof className)) return TRUE;
  if (std::strcmp(className, "#32770") != 0) return TRUE;
  for (HWND seen : logged) {
    if (seen == window) return TRUE;
  }
  char caption[1024] = "";
  char text[4096] = "";
  GetWindowTextA(window, caption, sizeof caption);
  GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
  std::fprintf(logFile, "%s\t%s\n", Escaped(caption).c_str(), Escaped(text).c_str());
  std::fflush(logFile);
  logged.push_back(window);
  boxes.push_back(Pending{window, GetTickCount(), 0});
  return TRUE;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: boxclicker LOG_FILE STOP_FILE [DELAY_MS]\n");
    return 2;
  }
  logFile = std::fopen(argv[1], "w");
  if (!logFile) return 1;
  DWORD delay = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 0;
  while (!Exists(argv[2])) {
    EnumWindows(Visit, 0);
    DWORD now = GetTickCount();
    for (Pending& box : boxes) {
      // Press OK once the delay has passed, and again now and then in case
      // the box was not ready to take it.
      if (IsWindow(box.window) && now - box.seenAt >= delay && (box.lastPress == 0 || now - box.lastPress > 1000)) {
        PostMessageA(box.window, WM_COMMAND, IDOK, 0);
        box.lastPress = now;
      }
    }
    Sleep(50);
  }
  std::fclose(logFile);
  return 0;
}
