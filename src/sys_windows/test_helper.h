// For tests: the test program doubles as the child the tests start. Run as
// "<exe> --sys-helper <verb> args…" it does the verb and exits before any
// test runs.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/run_lock.h"
#include "sys_windows/wide.h"

namespace tolvi::syswin::test {

// This program's own path.
inline std::string selfPath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return narrow(buf);
}

// The arguments as the program received them.
inline std::vector<std::string> ownArgs() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; i++) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

inline void writeOut(const std::string& s) {
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
}

inline bool exists(const std::string& path) { return GetFileAttributesW(sysPath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

inline void writeBytes(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileW(sysPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
}

// Verbs: args (each argument on a line of its own, after "["), sleep <ms>,
// exit <code>, stderr <text>, cwd, lock <home> (exit 0 locked, 3 busy, 4
// other), tree <ms> <file> (starts "sleep <ms>", writes its pid to file,
// then sleeps).
inline int runHelper(const std::vector<std::string>& a) {
  const std::string& verb = a[2];
  if (verb == "args") {
    for (size_t i = 3; i < a.size(); i++) writeOut("[" + a[i] + "\n");
    return 0;
  }
  if (verb == "sleep") {
    Sleep(static_cast<DWORD>(std::stoul(a.at(3))));
    return 0;
  }
  if (verb == "exit") return std::stoi(a.at(3));
  if (verb == "stderr") {
    DWORD n;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), a.at(3).data(), static_cast<DWORD>(a[3].size()), &n, nullptr);
    return 0;
  }
  if (verb == "cwd") {
    wchar_t buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    writeOut(narrow(std::wstring_view(buf, n)));
    return 0;
  }
  if (verb == "lock") {
    auto held = lockRun(a.at(3));
    if (held) return 0;
    return held.error().kind == ErrKind::busy ? 3 : 4;
  }
  if (verb == "tree") {
    std::wstring line = L"\"" + widen(selfPath()) + L"\" --sys-helper sleep " + widen(a.at(3));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 5;
    writeBytes(a.at(4), std::to_string(pi.dwProcessId));
    Sleep(static_cast<DWORD>(std::stoul(a[3])));
    return 0;
  }
  return 9;
}

inline const bool helperChecked = [] {
  auto a = ownArgs();
  if (a.size() >= 3 && a[1] == "--sys-helper") ExitProcess(static_cast<UINT>(runHelper(a)));
  return true;
}();

// A fresh folder below %TEMP% for one test, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    wchar_t buf[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, buf);
    std::string base = narrow(buf);
    for (char& c : base)
      if (c == '\\') c = '/';  // the program's own form, as the host gives home
    static int n = 0;
    path_ = base + "sysw-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
    CreateDirectoryW(sysPath(path_).c_str(), nullptr);
  }
  ~TempDir() {
    std::wstring p = sysPath(path_);
    std::wstring list = widen(backslashed(path_)) + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string readBytes(const std::string& path) {
  HANDLE h = CreateFileW(sysPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out(1 << 16, '\0');
  DWORD n = 0;
  ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
  CloseHandle(h);
  out.resize(n);
  return out;
}

}  // namespace tolvi::syswin::test
