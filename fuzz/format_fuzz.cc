// The formatter: the first text is the template, the others are arguments,
// numbers when they start with '#', errors with '!', texts otherwise.
#include <vector>

#include "fuzz_util.h"
#include "lang/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvi;
  auto parts = fuzz::split(data, size);
  std::vector<Arg> args;
  for (size_t i = 1; i < parts.size(); i++) {
    const std::string& p = parts[i];
    if (!p.empty() && p[0] == '#') {
      unsigned long long n = 0;
      for (char c : p.substr(1)) n = n * 31 + static_cast<unsigned char>(c);
      args.emplace_back(static_cast<long long>(n));
    } else if (!p.empty() && p[0] == '!') {
      args.emplace_back(Error{p.substr(1)});
    } else {
      args.emplace_back(p);
    }
  }
  (void)format(parts[0], std::span<const Arg>(args));
  (void)quote(parts[0]);
  return 0;
}
