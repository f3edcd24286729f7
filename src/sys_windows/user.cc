#include "sys/user.h"

#include <windows.h>
#include <wtsapi32.h>

#include <vector>

#include "sys_windows/user_check.h"
#include "sys_windows/wide.h"

namespace tolvi {
namespace syswin {
namespace {

bool sameNoCase(const std::string& a, const std::string& b) {
  std::wstring x = widen(a), y = widen(b);
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

// The account of this process's token (not of a thread's impersonation).
std::optional<Account> processAccount() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  bool got = size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size);
  CloseHandle(token);
  if (!got) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  wchar_t name[256], domain[256];
  DWORD n = 256, d = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &n, domain, &d, &use)) return std::nullopt;
  return Account{narrow(name), narrow(domain)};
}

std::string sessionText(WTS_INFO_CLASS what, bool* ok) {
  LPWSTR text = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text, &bytes)) {
    *ok = false;
    return "";
  }
  std::string out = text ? narrow(text) : "";
  WTSFreeMemory(text);
  return out;
}

// The user signed in to this process's session; its token is for services
// only (WTSQueryUserToken), so the names are compared.
std::optional<Account> sessionAccount() {
  bool ok = true;
  Account a{sessionText(WTSUserName, &ok), sessionText(WTSDomainName, &ok)};
  if (!ok) return std::nullopt;
  return a;
}

}  // namespace

bool otherThanSessionUser(const std::optional<Account>& process, const std::optional<Account>& session) {
  if (!process || !session || session->name.empty()) return true;
  if (!sameNoCase(process->name, session->name)) return true;
  return !process->domain.empty() && !session->domain.empty() && !sameNoCase(process->domain, session->domain);
}

}  // namespace syswin

// An elevated process of the signed-in user is that user: only another
// account (an administrator's, SYSTEM) would write into someone else's folders.
bool isRoot() { return syswin::otherThanSessionUser(syswin::processAccount(), syswin::sessionAccount()); }

}  // namespace tolvi
