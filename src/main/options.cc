#include "main/options.h"

#include <array>
#include <optional>
#include <string_view>

namespace tolvi {
namespace {

struct Def {
  std::string_view name;
  bool Options::*flag;
  std::string Options::*text;
  // A switch whose value, when given, is a path: after "=", or the next
  // argument unless that is an option.
  std::string Options::*path = nullptr;
};

// The option set, in its defined order.
const std::array<Def, 14> kDefs = {{
    {"install", &Options::install, nullptr},
    {"uninstall", &Options::uninstall, nullptr},
    {"clean", &Options::clean, nullptr},
    {"restore", &Options::restore, nullptr, &Options::restorePath},
    {"dry-run", &Options::dryRun, nullptr},
    {"status", &Options::status, nullptr},
    {"version", &Options::version, nullptr},
    {"help", &Options::help, nullptr},
    {"h", &Options::help, nullptr},
    {"src", nullptr, &Options::src},
    {"lang", nullptr, &Options::lang},
    {"components", nullptr, &Options::components},
    {"gui", &Options::gui, nullptr},
    {"json", &Options::json, nullptr},
}};

std::optional<bool> parseBool(std::string_view v) {
  for (auto t : {"1", "t", "T", "TRUE", "true", "True"})
    if (v == t) return true;
  for (auto f : {"0", "f", "F", "FALSE", "false", "False"})
    if (v == f) return false;
  return std::nullopt;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args, Options& opts) {
  ParseResult res;
  size_t i = 0;
  while (i < args.size()) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // not an option, or a lone "-"
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the options
        i++;
        break;
      }
    }
    std::string_view name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return res;  // bad syntax
    i++;
    std::optional<std::string_view> value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Def* def = nullptr;
    for (const auto& d : kDefs)
      if (d.name == name) def = &d;
    if (!def) return res;
    if (def->path) {
      opts.*(def->flag) = true;
      if (!value && i < args.size() && !args[i].starts_with("-")) value = args[i++];
      if (value) opts.*(def->path) = std::string(*value);
    } else if (def->flag) {
      bool on = true;
      if (value) {
        auto b = parseBool(*value);
        if (!b) return res;
        on = *b;
      }
      opts.*(def->flag) = on;
    } else {
      if (!value) {
        if (i == args.size()) return res;  // a text option needs its value
        value = args[i++];
      }
      opts.*(def->text) = std::string(*value);
    }
  }
  res.ok = true;
  res.rest.assign(args.begin() + static_cast<long>(i), args.end());
  return res;
}

}  // namespace tolvi
