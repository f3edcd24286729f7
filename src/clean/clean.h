// The repair run, and the install that goes through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "core/setup.h"

namespace tolvi {

// Items a listing names; the rest are summed up in one line.
inline constexpr int kListed = 12;

int freshInstall(Setup& s, const std::vector<std::string>& sel, const WaitFn& wait);
int clean(Setup& s, bool dryRun, const WaitFn& wait);
// This user's one repair or restore at a time, held while the value lives;
// when another run holds it (or it cannot be taken), a line says so and
// there is none.
std::optional<UniqueFd> holdRun(Setup& s);
// The stamp (local YYYYMMDD-HHMMSS) a backup folder made now, by m's clock,
// is named with.
std::string backupStampNow(const Machine& m);
// After a failed reinstall: puts the old add-in file, moved to kept by the
// repair (kept empty: the newest backup's copy), back in place when nothing
// is there, and says so on a line.
void restoreAddin(Setup& s, const std::string& kept, const std::string& home);
// The reinstall's selection: always word and font, plus the extension kinds
// the selection names.
std::vector<std::string> cleanSel(const std::vector<std::string>& sel);

}  // namespace tolvi
