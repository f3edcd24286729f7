#include "sys_windows/registry.h"

#include <windows.h>

#include "base/crash_point.h"
#include "sys_windows/wide.h"

namespace tolvi::syswin {
namespace {

Error regError(const std::string& op, const std::string& what, LSTATUS rc) {
  return sysError(op, what, errnoOf(static_cast<DWORD>(rc)));
}

std::optional<std::string> readIn(HKEY root, const std::string& name) {
  std::wstring n = widen(name);
  // REG_EXPAND_SZ comes expanded, as REG_SZ (asking for it by its own type
  // without RRF_NOEXPAND is an invalid parameter).
  const DWORD flags = RRF_RT_REG_SZ;
  // The value may grow between the size query and the read: ask again.
  for (int tries = 0; tries < 4; tries++) {
    DWORD bytes = 0;
    LSTATUS rc = RegGetValueW(root, nullptr, n.c_str(), flags, nullptr, nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    rc = RegGetValueW(root, nullptr, n.c_str(), flags, nullptr, buf.data(), &bytes);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    buf.resize(bytes / sizeof(wchar_t));
    while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
    return narrow(buf);
  }
  return std::nullopt;
}

std::optional<std::string> readValue(Hive hive, const std::string& key, const std::string& name) {
  std::wstring k = widen(key);
  // The machine's keys in both views: a 32-bit program's installer may have
  // written to the 32-bit one.
  const REGSAM views[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  for (REGSAM view : views) {
    HKEY h;
    HKEY root = hive == Hive::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(root, k.c_str(), 0, KEY_QUERY_VALUE | (hive == Hive::machine ? view : 0), &h) == ERROR_SUCCESS) {
      auto value = readIn(h, name);
      RegCloseKey(h);
      if (value) return value;
    }
    if (hive == Hive::user) break;
  }
  return std::nullopt;
}

Status writeValue(const std::string& key, const std::string& name, const std::string& data) {
  HKEY h;
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                               nullptr);
  if (rc != ERROR_SUCCESS) return regError("open", "HKCU\\" + key, rc);
  std::wstring d = widen(data);
  crashPoint();  // a change to the user's state, as a file written is
  rc = RegSetValueExW(h, widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                      static_cast<DWORD>((d.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return regError("set", "HKCU\\" + key + "\\" + name, rc);
  return std::nullopt;
}

Status removeValue(const std::string& key, const std::string& name) {
  crashPoint();
  LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return std::nullopt;
  return regError("delete", "HKCU\\" + key + "\\" + name, rc);
}

std::vector<std::string> valueNames(const std::string& key) {
  HKEY h;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return {};
  std::vector<std::string> out;
  // Value names are at most 16383 characters.
  std::wstring buf(16384, L'\0');
  for (DWORD i = 0;; i++) {
    DWORD len = static_cast<DWORD>(buf.size());
    LSTATUS rc = RegEnumValueW(h, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    out.push_back(narrow(std::wstring_view(buf.data(), len)));
  }
  RegCloseKey(h);
  return out;
}

}  // namespace

const Registry& systemRegistry() {
  static const Registry r{readValue, writeValue, removeValue, valueNames};
  return r;
}

}  // namespace tolvi::syswin
