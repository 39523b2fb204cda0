// The sample setup program that the sample installer starts: a small window
// listing the files beside it, with a message loop so that the installer's
// wait for it to become idle succeeds.
//
// For tests it also writes a report, when QXSETUP_REPORT names a file: the
// directory it found its files in, then one line per file name. With
// QXSETUP_CLOSE_AFTER_MS it closes itself after that many milliseconds.
// (The installer itself reads no environment variable; only this sample does.)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> files;
std::string directory;

void FindFilesBesideUs() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return;
  *slash = '\0';
  directory = path;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void WriteReport() {
  const char* report = std::getenv("QXSETUP_REPORT");
  if (!report || !*report) return;
  FILE* out = std::fopen(report, "w");
  if (!out) return;
  std::fprintf(out, "directory=%s\n", directory.c_str());
  for (const std::string& name : files) std::fprintf(out, "file=%s\n", name.c_str());
  std::fclose(out);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      std::string heading = "Files in " + directory + ":";
      TextOutA(dc, 10, 10, heading.c_str(), static_cast<int>(heading.size()));
      for (size_t i = 0; i < files.size(); ++i) {
        TextOutA(dc, 20, 34 + static_cast<int>(i) * 18, files[i].c_str(), static_cast<int>(files[i].size()));
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  FindFilesBesideUs();
  WriteReport();

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "QxSetupSample";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("QxSetupSample", "Sample setup", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              480, 80 + 18 * static_cast<int>(files.size()), nullptr, nullptr, instance, nullptr);
  ShowWindow(window, show);
  UpdateWindow(window);
  if (const char* close = std::getenv("QXSETUP_CLOSE_AFTER_MS")) SetTimer(window, 1, std::atoi(close), nullptr);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
