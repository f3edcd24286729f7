#include "sys/word.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <vector>

#include "base/paths.h"
#include "sys/apps.h"
#include "sys/places.h"
#include "sys/trash.h"
#include "sys_windows/addin_reg.h"
#include "sys_windows/folders.h"
#include "sys_windows/wide.h"

namespace tolvi {

const std::string_view kWordProcess = "WINWORD.EXE";

// Office's own web-extension data; the manifest itself lies in our folder.
std::string wordContainer(const std::string& home) { return joinPath(localAppData(home), "Microsoft/Office/16.0/Wef"); }

std::string addinPath(const std::string& home) { return joinPath(ourFolder(home), "TolviUz.xml"); }

Status removeAddinFile(const Machine& m, const std::string& path) { return trashOrDelete(m, path, "TolviUz.xml"); }

namespace syswin {

Status registerAddinIn(const Registry& r, std::string_view id, const std::string& manifestPath) {
  if (id.empty()) return Error{"register the add-in: the manifest has no Id", ErrKind::badPackage};
  return r.write(kDeveloperKey, std::string(id), backslashed(manifestPath));
}

Status unregisterAddinIn(const Registry& r, const std::string& manifestPath) {
  for (const auto& name : r.names(kDeveloperKey)) {
    auto data = r.read(Hive::user, kDeveloperKey, name);
    if (!data || !samePath(*data, manifestPath)) continue;
    if (auto err = r.remove(kDeveloperKey, name)) return err;
  }
  return std::nullopt;
}

bool addinRegisteredIn(const Registry& r, std::string_view id, const std::string& manifestPath) {
  auto data = r.read(Hive::user, kDeveloperKey, std::string(id));
  return data && samePath(*data, manifestPath);
}

std::string appPathIn(const Registry& r, std::string_view exe) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + std::string(exe);
  for (Hive hive : {Hive::machine, Hive::user}) {
    auto data = r.read(hive, key, "");
    if (!data) continue;
    std::string path = *data;
    // Some installers write the path in quotes.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    DWORD attrs = GetFileAttributesW(sysPath(path).c_str());
    if (!path.empty() && attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return path;
  }
  return "";
}

}  // namespace syswin

Status registerAddin(const Machine& m, std::string_view id, const std::string& manifestPath) {
  (void)m;
  return syswin::registerAddinIn(syswin::systemRegistry(), id, manifestPath);
}

Status unregisterAddin(const Machine& m) { return syswin::unregisterAddinIn(syswin::systemRegistry(), addinPath(m.home)); }

bool addinRegistered(const Machine& m, std::string_view id) {
  return syswin::addinRegisteredIn(syswin::systemRegistry(), id, addinPath(m.home));
}

bool wordInstalled(const Machine& m) { return !findApp(m, "Microsoft Word.app", "Winword.exe").empty(); }

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The token user's SID of a process; empty when it cannot be read (another
// user's process, which does not count).
std::vector<unsigned char> userSid(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  if (size == 0 || !GetTokenInformation(raw, TokenUser, buf.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  DWORD len = GetLengthSid(sid);
  auto* p = static_cast<unsigned char*>(sid);
  return {p, p + len};
}

}  // namespace

bool processRunning(const std::string& name) {
  Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snap.get() == INVALID_HANDLE_VALUE) {
    snap.release();
    return false;
  }
  std::wstring want = syswin::widen(name);
  auto mine = userSid(GetCurrentProcess());
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
    if (CompareStringOrdinal(e.szExeFile, -1, want.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    Handle proc(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID));
    if (!proc) continue;
    auto theirs = userSid(proc.get());
    if (!theirs.empty()) {
      if (theirs == mine) return true;
      continue;
    }
    // An elevated Word's token is closed to us: in our session it is ours.
    DWORD ourSession = 0, theirSession = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &ourSession) &&
        ProcessIdToSessionId(e.th32ProcessID, &theirSession) && ourSession == theirSession)
      return true;
  }
  return false;
}

}  // namespace tolvi
