#include "lang/format.h"

#include <cstdio>

#include "base/utf8.h"

namespace tolvi {
namespace {

// Runes that print as themselves: not controls, format characters, separators
// other than the ASCII space, private use or non-characters.
bool printable(long r) {
  if (r < 0x20 || (r >= 0x7f && r <= 0x9f)) return false;
  if (r == 0xa0 || r == 0xad || r == 0x1680 || r == 0x180e) return false;
  if ((r >= 0x2000 && r <= 0x200f) || (r >= 0x2028 && r <= 0x202f)) return false;
  if ((r >= 0x205f && r <= 0x206f) || r == 0x3000 || r == 0xfeff) return false;
  if ((r >= 0xe000 && r <= 0xf8ff) || (r >= 0xfff9 && r <= 0xfffb)) return false;
  if ((r & 0xfffe) == 0xfffe || (r >= 0xfdd0 && r <= 0xfdef)) return false;
  if (r >= 0xf0000) return false;
  return true;
}

void appendHex(std::string& out, const char* fmt, long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  out += buf;
}

const char* typeName(const Arg& a) {
  switch (a.kind()) {
    case Arg::Kind::kString: return "string";
    case Arg::Kind::kInt: return "int";
    case Arg::Kind::kError: return "error";
  }
  return "?";
}

std::string plain(const Arg& a) {
  return a.kind() == Arg::Kind::kInt ? std::to_string(a.num()) : a.str();
}

void bad(std::string& out, char verb, const Arg& a) {
  out += "%!";
  out += verb;
  out += "(";
  out += typeName(a);
  // Appended piece by piece: "=" + a temporary trips a false -Wrestrict in g++ 12.
  out += '=';
  out += plain(a);
  out += ')';
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto [r, n] = decodeRune(s, i);
    if (r < 0) {
      appendHex(out, "\\x%02x", static_cast<unsigned char>(s[i]));
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (printable(r)) {
      out.append(s.substr(i, n));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7f) appendHex(out, "\\x%02x", r);
          else if (r < 0x10000) appendHex(out, "\\u%04x", r);
          else appendHex(out, "\\U%08x", r);
      }
    }
    i += n;
  }
  return out + "\"";
}

std::string format(std::string_view t, std::span<const Arg> args) {
  std::string out;
  size_t next = 0;
  bool reordered = false;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] != '%') {
      out += t[i];
      continue;
    }
    if (++i == t.size()) {
      out += "%!(NOVERB)";
      break;
    }
    bool badIndex = false;
    if (t[i] == '[') {
      reordered = true;
      size_t close = t.find(']', i);
      size_t n = 0;
      bool digits = close != std::string_view::npos && close > i + 1;
      for (size_t k = i + 1; digits && k < close; k++) {
        if (t[k] < '0' || t[k] > '9') digits = false;
        else n = n * 10 + static_cast<size_t>(t[k] - '0');
      }
      if (!digits || n < 1 || n > args.size()) badIndex = true;
      else next = n - 1;
      i = close == std::string_view::npos ? t.size() - 1 : close + 1;
      if (i >= t.size()) {
        out += "%!(NOVERB)";
        break;
      }
    }
    char verb = t[i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (badIndex) {
      out += "%!";
      out += verb;
      out += "(BADINDEX)";
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const Arg& a = args[next++];
    switch (verb) {
      case 'v': out += plain(a); break;
      case 's':
        if (a.kind() == Arg::Kind::kInt) bad(out, verb, a);
        else out += a.str();
        break;
      case 'd':
        if (a.kind() == Arg::Kind::kInt) out += std::to_string(a.num());
        else bad(out, verb, a);
        break;
      case 'q':
        if (a.kind() == Arg::Kind::kInt) bad(out, verb, a);
        else out += quote(a.str());
        break;
      default: bad(out, verb, a);
    }
  }
  if (!reordered && next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); k++) {
      if (k > next) out += ", ";
      out += typeName(args[k]);
      out += '=';
      out += plain(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace tolvi
