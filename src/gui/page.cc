#include "gui/page.h"

#include <string_view>

namespace tolvi {
namespace {

// Standard Base64 with padding.
std::string base64(std::string_view in) {
  static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += abc[(v >> k) & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void replaceFirst(std::string& s, std::string_view marker, std::string_view with) {
  size_t at = s.find(marker);
  if (at != std::string::npos) s.replace(at, marker.size(), with);
}

}  // namespace

std::string page(const FileTree& files) {
  auto html = files.read("embed/page.html");
  std::string out = html ? std::string(*html) : std::string();
  auto css = files.read("embed/brand.css");
  replaceFirst(out, "/*{{BRAND_CSS}}*/", css ? *css : std::string_view());
  auto logo = files.read("embed/logo.svg");
  if (logo && !logo->empty())
    replaceFirst(out, "{{LOGO}}", "data:image/svg+xml;base64," + base64(*logo));
  return out;
}

std::string page() { return page(*brand()); }

}  // namespace tolvi
