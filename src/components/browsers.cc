#include "components/browsers.h"

#include "sys/apps.h"

namespace tolvi {

const Browser* browserByID(std::string_view id) {
  for (const auto& b : browsers)
    if (b.id == id) return &b;
  return nullptr;
}

std::string browserApp(const Browser& b, const Machine& m) { return findApp(m, b.app, b.exe); }

bool browserFound(const Browser& b, const Machine& m) { return !browserApp(b, m).empty(); }

void openExtPage(const Machine& m, std::string_view id) {
  const Browser* b = browserByID(id);
  if (!b || b->page.empty()) return;
  std::string app = browserApp(*b, m);
  if (app.empty()) return;
  m.open({"-a", app, std::string(b->page)});
}

}  // namespace tolvi
