// The registry values the installer reads and writes: REG_SZ under the
// user's hive, read under the machine's too. UTF-8 in and out. A table of
// calls, so that a test can stand in for what Wine's registry cannot show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolvi::syswin {

enum class Hive { user, machine };

struct Registry {
  // A string value's data (REG_SZ, or REG_EXPAND_SZ expanded); none when the
  // key or the value is missing or holds another type. "" names the default.
  std::function<std::optional<std::string>(Hive, const std::string& key, const std::string& name)> read;
  // Sets a REG_SZ under HKCU, making the key when missing.
  std::function<Status(const std::string& key, const std::string& name, const std::string& data)> write;
  // Removes a value under HKCU; a missing one is no error.
  std::function<Status(const std::string& key, const std::string& name)> remove;
  // The names of the values under an HKCU key; none when it is missing.
  std::function<std::vector<std::string>(const std::string& key)> names;
};

// The system's registry.
const Registry& systemRegistry();

}  // namespace tolvi::syswin
