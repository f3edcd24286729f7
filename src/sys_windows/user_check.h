// Whether the installer runs as someone other than the user signed in to
// the desktop, with the two accounts given, for tests: under Wine every
// process is the same user.
#pragma once

#include <optional>
#include <string>

namespace tolvi::syswin {

struct Account {
  std::string name, domain;  // domain may be empty where the system gives none
};

// True when the process's account is not the session's: another name, or
// another domain where both are known, or no one signed in to the session.
// An account that cannot be read refuses too.
bool otherThanSessionUser(const std::optional<Account>& process, const std::optional<Account>& session);

}  // namespace tolvi::syswin
