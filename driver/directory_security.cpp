#include "driver/directory_security.h"

#include "common/bounded_join.h"
#include "common/dll_search.h"
#include "common/function_lookup.h"

namespace {

typedef BOOL(WINAPI* OpenProcessTokenFunction)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* GetTokenInformationFunction)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef BOOL(WINAPI* ConvertSidToStringSidFunction)(PSID, LPSTR*);
typedef BOOL(WINAPI* ConvertStringSecurityDescriptorFunction)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

// Full control (FA) for the built-in Administrators (BA) and SYSTEM (SY),
// read and execute (GRGX) for the user, each inherited by files and
// directories (OICI); P: nothing inherited from the temporary directory.
constexpr char kProtectedList[] = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;GRGX;;;";

HMODULE Advapi() {
  HMODULE advapi = GetModuleHandleA("ADVAPI32.DLL");
  return advapi ? advapi : LoadSystemLibrary("advapi32.dll");
}

// The process token, open for queries, while it lives; none where the
// platform lacks the calls.
class ProcessToken {
 public:
  explicit ProcessToken(HMODULE advapi) {
    OpenProcessTokenFunction openToken = LookUpFunction<OpenProcessTokenFunction>(advapi, "OpenProcessToken");
    information_ = LookUpFunction<GetTokenInformationFunction>(advapi, "GetTokenInformation");
    if (!openToken || !information_ || !openToken(GetCurrentProcess(), TOKEN_QUERY, &token_)) token_ = nullptr;
  }
  ~ProcessToken() {
    if (token_) CloseHandle(token_);
  }
  ProcessToken(const ProcessToken&) = delete;
  ProcessToken& operator=(const ProcessToken&) = delete;

  bool Elevated() const {
    TOKEN_ELEVATION elevation = {};
    DWORD length = 0;
    return token_ && information_(token_, TokenElevation, &elevation, sizeof elevation, &length) &&
           elevation.TokenIsElevated != 0;
  }
  bool Query(TOKEN_INFORMATION_CLASS what, void* into, DWORD size) const {
    DWORD length = 0;
    return token_ && information_(token_, what, into, size, &length);
  }

 private:
  HANDLE token_ = nullptr;
  GetTokenInformationFunction information_ = nullptr;
};

// The token's user as a string SID, for the list; false when the token does
// not say the process is elevated.
bool ElevatedUser(HMODULE advapi, char* user, size_t size) {
  ConvertSidToStringSidFunction sidToString = LookUpFunction<ConvertSidToStringSidFunction>(advapi, "ConvertSidToStringSidA");
  ProcessToken token(advapi);
  // A TOKEN_USER and the largest SID there is.
  alignas(TOKEN_USER) unsigned char owner[sizeof(TOKEN_USER) + 68];
  LPSTR text = nullptr;
  bool named = sidToString && token.Elevated() && token.Query(TokenUser, owner, sizeof owner) &&
               sidToString(reinterpret_cast<TOKEN_USER*>(owner)->User.Sid, &text);
  if (!named) return false;
  bool fits = JoinBounded(user, size, {text});
  LocalFree(text);
  return fits;
}

}  // namespace

bool IsProcessElevated() { return ProcessToken(Advapi()).Elevated(); }

ElevatedDirectorySecurity::ElevatedDirectorySecurity() {
  attributes_ = SECURITY_ATTRIBUTES{};
  HMODULE advapi = Advapi();
  ConvertStringSecurityDescriptorFunction stringToDescriptor = LookUpFunction<ConvertStringSecurityDescriptorFunction>(
      advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorA");
  char user[192];
  if (!stringToDescriptor || !ElevatedUser(advapi, user, sizeof user)) return;

  char list[sizeof kProtectedList + sizeof user + 2];
  if (!JoinBounded(list, {kProtectedList, user, ")"}) ||
      !stringToDescriptor(list, SDDL_REVISION_1, &descriptor_, nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

ElevatedDirectorySecurity::~ElevatedDirectorySecurity() {
  if (descriptor_) LocalFree(descriptor_);
}
