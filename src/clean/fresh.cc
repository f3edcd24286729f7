#include "clean/clean.h"
#include "components/selection.h"
#include "install/install.h"

namespace tolvi {

std::vector<std::string> cleanSel(const std::vector<std::string>& sel) {
  std::vector<std::string> out = {"word", "font"};
  if (!sel.empty()) {
    auto keys = pickSet(sel);
    if (keys.count("ext")) out.push_back("ext");
    if (keys.count("ffext")) out.push_back("ffext");
  }
  return out;
}

int freshInstall(Setup& s, const std::vector<std::string>& sel, const WaitFn& wait) {
  // Without the add-in there is nothing of Word's to clean.
  if (!sel.empty() && !pickSet(sel).count("word")) return installSel(s, sel);
  s.sel = sel;
  // The repair run that comes first when Word is closed (or the user can be
  // asked to close it) is not built yet: every path installs over Word as it is.
  (void)wait;
  return installSel(s, cleanSel(sel));
}

}  // namespace tolvi
