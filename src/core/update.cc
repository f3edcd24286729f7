#include "core/update.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/build_info.h"
#include "core/http.h"

namespace tolvi {
namespace {

constexpr size_t kMaxRecord = 65536;

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A version part as a whole decimal number of any length: its sign and its
// digits without leading zeros. Anything else (a second sign, a letter,
// nothing) is 0.
struct Part {
  bool negative = false;
  std::string_view digits;  // empty for 0
};

Part partOf(std::string_view p) {
  bool negative = false;
  if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
    negative = p[0] == '-';
    p.remove_prefix(1);
  }
  if (p.empty() || p.find_first_not_of("0123456789") != std::string_view::npos) return {};
  size_t lead = p.find_first_not_of('0');
  if (lead == std::string_view::npos) return {};  // -0 is 0
  return {negative, p.substr(lead)};
}

// Below zero, equal or above zero as part a is smaller than, equal to or
// larger than part b: the longer digit string is the larger magnitude.
int comparePart(const Part& a, const Part& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int c = a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1)
                                              : a.digits.compare(b.digits);
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  return a.negative ? -c : c;
}

std::vector<std::string_view> parts(std::string_view v) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t dot = v.find('.');
    out.push_back(v.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    v.remove_prefix(dot + 1);
  }
}

}  // namespace

// The record's "version" member, in any letter case; the last such member
// wins. Empty when the body is no JSON object with a text version.
std::string publishedVersion(const std::string& body) {
  nlohmann::ordered_json record;
  std::istringstream in(body);
  try {
    in >> record;  // one value; whatever follows it is not read
  } catch (const nlohmann::json::exception&) {
    return "";
  }
  if (!record.is_object()) return "";
  std::string version;
  for (const auto& [key, value] : record.items()) {
    if (!equalFold(key, "version") || value.is_null()) continue;
    if (!value.is_string()) return "";
    version = value.get<std::string>();
  }
  return version;
}

bool newerVersion(std::string_view a, std::string_view b) {
  auto pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < pa.size() || i < pb.size(); i++) {
    Part x = i < pa.size() ? partOf(pa[i]) : Part{};
    Part y = i < pb.size() ? partOf(pb[i]) : Part{};
    if (int c = comparePart(x, y)) return c > 0;
  }
  return false;
}

std::string newerSetupThan(const Setup& s, std::chrono::milliseconds budget, std::string_view own) {
  if (s.payload || own == "dev") return "";
  HttpClient client;
  client.timeout = budget;
  client.maxRedirects = 10;
  client.maxBody = kMaxRecord;  // a value that does not end within it fails to parse
  auto resp = httpGet(client, s.site + "/install/setup.json");
  if (!resp || resp->status != 200) return "";
  std::string version = publishedVersion(resp->body);
  return newerVersion(version, own) ? version : "";
}

std::string newerSetup(const Setup& s, std::chrono::milliseconds budget) {
  return newerSetupThan(s, budget, kVersion);
}

}  // namespace tolvi
