// Seals a macOS application bundle with an ad-hoc code signature, in the
// formats Apple publishes (the kernel's cs_blobs.h and the bundle resource
// rules), so that a downloaded copy meets Gatekeeper's "unidentified
// developer" path instead of being refused as damaged.
//   machosign APP.app
// Every Mach-O file in a nested-code folder (Contents/Frameworks, ...) is
// signed first, slice by slice; then Contents/_CodeSignature/CodeResources
// seals every other file and records the nested code by its cdhash; last the
// main executable is signed, binding Info.plist and CodeResources through its
// special slots. The output depends on nothing but the bundle's bytes and
// names: no dates, no host data, keys in sorted order. A bundle with anything
// beside Contents at its root is refused.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A failure names what was being done; main prints it and exits 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& what) { throw Failure(what); }

// --- bytes ----------------------------------------------------------------------

using Bytes = std::string;

std::uint32_t le32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) fail("read past the end of a Mach-O file");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint64_t le64(const Bytes& b, std::size_t at) {
  return le32(b, at) | (std::uint64_t{le32(b, at + 4)} << 32);
}
void setLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void setLe64(Bytes& b, std::size_t at, std::uint64_t v) {
  setLe32(b, at, static_cast<std::uint32_t>(v));
  setLe32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) fail("read past the end of a universal header");
  std::uint32_t v = 0;
  for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
void putBe32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; i--) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void putBe64(Bytes& b, std::uint64_t v) {
  putBe32(b, static_cast<std::uint32_t>(v >> 32));
  putBe32(b, static_cast<std::uint32_t>(v));
}
std::uint64_t roundUp(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

Bytes digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out, &n, md, nullptr) != 1) fail("hashing failed");
  return Bytes(reinterpret_cast<char*>(out), n);
}
Bytes sha256(std::string_view d) { return digest(EVP_sha256(), d); }
Bytes sha1(std::string_view d) { return digest(EVP_sha1(), d); }

std::string hex(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}
std::string base64(std::string_view b) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  std::size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(b[i])} << 16) |
                      (std::uint32_t{static_cast<unsigned char>(b[i + 1])} << 8) |
                      static_cast<unsigned char>(b[i + 2]);
    for (int k = 18; k >= 0; k -= 6) s += abc[(v >> k) & 63];
  }
  if (i < b.size()) {
    std::uint32_t v = std::uint32_t{static_cast<unsigned char>(b[i])} << 16;
    if (i + 1 < b.size()) v |= std::uint32_t{static_cast<unsigned char>(b[i + 1])} << 8;
    s += abc[(v >> 18) & 63];
    s += abc[(v >> 12) & 63];
    s += i + 1 < b.size() ? abc[(v >> 6) & 63] : '=';
    s += '=';
  }
  return s;
}

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Rewritten in place, so the file keeps its mode (the executable bit).
void writeAll(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out.write(b.data(), static_cast<std::streamsize>(b.size())) || !out.flush())
    fail("cannot write " + p.string());
}

// --- Mach-O -------------------------------------------------------------------

constexpr std::uint32_t kMhMagic64 = 0xfeedfacf;  // little-endian 64-bit
constexpr std::uint32_t kFatMagic = 0xcafebabe;   // universal, big-endian
constexpr std::uint32_t kMhExecute = 2;
constexpr std::uint32_t kLcSegment64 = 0x19;
constexpr std::uint32_t kLcCodeSignature = 0x1d;
constexpr std::uint32_t kCpuArm64 = 0x0100000c;
constexpr std::size_t kHeader64 = 32;

// cs_blobs.h
constexpr std::uint32_t kCsMagicEmbeddedSignature = 0xfade0cc0;
constexpr std::uint32_t kCsMagicCodeDirectory = 0xfade0c02;
constexpr std::uint32_t kCsMagicRequirements = 0xfade0c01;
constexpr std::uint32_t kCsMagicBlobWrapper = 0xfade0b01;
constexpr std::uint32_t kCsSlotCodeDirectory = 0;
constexpr std::uint32_t kCsSlotRequirements = 2;
constexpr std::uint32_t kCsSlotSignature = 0x10000;
constexpr std::uint32_t kCsVersionExecSeg = 0x20400;
constexpr std::uint32_t kCsAdhoc = 0x2;
constexpr std::uint64_t kCsExecSegMainBinary = 0x1;
constexpr std::uint8_t kCsHashSha256 = 2;
constexpr std::size_t kHashSize = 32;
constexpr unsigned kPageShift = 12;
constexpr std::uint64_t kPage = 1u << kPageShift;
constexpr std::size_t kCodeDirectoryHeader = 88;  // through execSegFlags

bool isMachO(const Bytes& b) {
  if (b.size() < 8) return false;
  return le32(b, 0) == kMhMagic64 || be32(b, 0) == kFatMagic;
}

// What the code directory binds besides the code pages.
struct SignSpec {
  std::string identifier;
  bool mainBinary = false;
  std::optional<Bytes> infoHash;       // slot 1: Info.plist
  std::optional<Bytes> resourcesHash;  // slot 3: CodeResources
};

// An empty requirement set, as ad-hoc code carries: its designated
// requirement is its own cdhash, which the system derives.
Bytes requirementsBlob() {
  Bytes b;
  putBe32(b, kCsMagicRequirements);
  putBe32(b, 12);
  putBe32(b, 0);
  return b;
}

struct Segment {
  std::size_t cmdAt = 0;
  std::uint64_t vmsize = 0, fileoff = 0, filesize = 0;
};

// Signs one thin 64-bit slice in place and returns its cdhash (the code
// directory's SHA-256, cut to 20 bytes). A signature already there (the
// linker's) is replaced at its offset; otherwise a load command is added in
// the header's spare space and the signature goes after __LINKEDIT's data.
Bytes signSlice(Bytes& m, const SignSpec& spec, const std::string& name) {
  if (le32(m, 0) != kMhMagic64) fail(name + ": not a 64-bit little-endian Mach-O slice");
  const std::uint32_t cputype = le32(m, 4);
  const std::uint32_t filetype = le32(m, 12);
  const std::uint32_t ncmds = le32(m, 16);
  const std::uint32_t sizeofcmds = le32(m, 20);
  if (kHeader64 + sizeofcmds > m.size()) fail(name + ": load commands run past the file");

  std::optional<Segment> text, linkedit;
  std::optional<std::size_t> sigCmd;
  std::uint64_t firstData = m.size();  // where the header's spare space ends
  std::size_t at = kHeader64;
  for (std::uint32_t i = 0; i < ncmds; i++) {
    const std::uint32_t cmd = le32(m, at), cmdsize = le32(m, at + 4);
    if (cmdsize < 8 || at + cmdsize > kHeader64 + sizeofcmds) fail(name + ": bad load command");
    if (cmd == kLcSegment64) {
      std::string seg = m.substr(at + 8, 16);
      seg.resize(seg.find('\0') == std::string::npos ? seg.size() : seg.find('\0'));
      Segment s{at, le64(m, at + 32), le64(m, at + 40), le64(m, at + 48)};
      if (seg == "__TEXT") text = s;
      if (seg == "__LINKEDIT") linkedit = s;
      if (s.fileoff != 0 && s.filesize != 0) firstData = std::min(firstData, s.fileoff);
      const std::uint32_t nsects = le32(m, at + 64);
      for (std::uint32_t k = 0; k < nsects; k++) {
        const std::size_t sect = at + 72 + 80 * std::size_t{k};
        const std::uint32_t off = le32(m, sect + 48);
        if (off != 0) firstData = std::min<std::uint64_t>(firstData, off);
      }
    } else if (cmd == kLcCodeSignature) {
      sigCmd = at;
    }
    at += cmdsize;
  }
  if (!text || !linkedit) fail(name + ": no __TEXT or no __LINKEDIT segment");

  std::uint64_t dataoff = 0;
  if (sigCmd) {
    dataoff = le32(m, *sigCmd + 8);
    if (dataoff < linkedit->fileoff || dataoff + le32(m, *sigCmd + 12) != m.size())
      fail(name + ": the old signature does not end __LINKEDIT and the file");
    m.resize(dataoff);
  } else {
    const std::uint64_t end = linkedit->fileoff + linkedit->filesize;
    if (end != m.size()) fail(name + ": __LINKEDIT does not end the file");
    const std::size_t cmdAt = kHeader64 + sizeofcmds;
    if (cmdAt + 16 > firstData)
      fail(name + ": no header space for a signature load command (link with -headerpad)");
    if (m.find_first_not_of('\0', cmdAt) < cmdAt + 16)
      fail(name + ": the header's spare space is not empty");
    setLe32(m, cmdAt, kLcCodeSignature);
    setLe32(m, cmdAt + 4, 16);
    setLe32(m, 16, ncmds + 1);
    setLe32(m, 20, sizeofcmds + 16);
    sigCmd = cmdAt;
    dataoff = roundUp(end, 16);
    m.resize(dataoff, '\0');
  }
  if (dataoff > UINT32_MAX) fail(name + ": too large for a 32-bit code limit");

  const Bytes reqs = requirementsBlob();
  const std::uint32_t nSpecial = spec.resourcesHash ? 3 : 2;
  const std::uint64_t nCode = roundUp(dataoff, kPage) / kPage;
  const std::size_t identOffset = kCodeDirectoryHeader;
  const std::size_t hashOffset = identOffset + spec.identifier.size() + 1 + nSpecial * kHashSize;
  const std::size_t cdLength = hashOffset + nCode * kHashSize;
  // SuperBlob: header, three index entries, then the blobs in slot order.
  const std::size_t superHeader = 12 + 3 * 8;
  const std::size_t sigLength = superHeader + cdLength + reqs.size() + 8;
  const std::uint64_t datasize = roundUp(sigLength, 16);

  // The header and __LINKEDIT describe the signature before the pages that
  // hold them are hashed.
  setLe32(m, *sigCmd + 8, static_cast<std::uint32_t>(dataoff));
  setLe32(m, *sigCmd + 12, static_cast<std::uint32_t>(datasize));
  const std::uint64_t vmPage = cputype == kCpuArm64 ? 0x4000 : 0x1000;
  const std::uint64_t linkFilesize = dataoff + datasize - linkedit->fileoff;
  setLe64(m, linkedit->cmdAt + 48, linkFilesize);
  setLe64(m, linkedit->cmdAt + 32, std::max(linkedit->vmsize, roundUp(linkFilesize, vmPage)));

  Bytes cd;
  cd.reserve(cdLength);
  putBe32(cd, kCsMagicCodeDirectory);
  putBe32(cd, static_cast<std::uint32_t>(cdLength));
  putBe32(cd, kCsVersionExecSeg);
  putBe32(cd, kCsAdhoc);
  putBe32(cd, static_cast<std::uint32_t>(hashOffset));
  putBe32(cd, static_cast<std::uint32_t>(identOffset));
  putBe32(cd, nSpecial);
  putBe32(cd, static_cast<std::uint32_t>(nCode));
  putBe32(cd, static_cast<std::uint32_t>(dataoff));  // codeLimit
  cd.push_back(static_cast<char>(kHashSize));
  cd.push_back(static_cast<char>(kCsHashSha256));
  cd.push_back(0);  // platform
  cd.push_back(static_cast<char>(kPageShift));
  putBe32(cd, 0);  // spare2
  putBe32(cd, 0);  // scatterOffset
  putBe32(cd, 0);  // teamOffset: ad-hoc code has no team
  putBe32(cd, 0);  // spare3
  putBe64(cd, 0);  // codeLimit64: the 32-bit limit holds
  putBe64(cd, text->fileoff);
  putBe64(cd, text->filesize);
  putBe64(cd, spec.mainBinary && filetype == kMhExecute ? kCsExecSegMainBinary : 0);
  cd += spec.identifier;
  cd.push_back('\0');
  // Special slots, highest first, so that slot -n sits n hashes before hashOffset.
  const Bytes zero(kHashSize, '\0');
  if (nSpecial == 3) cd += *spec.resourcesHash;
  cd += sha256(reqs);
  cd += spec.infoHash ? *spec.infoHash : zero;
  for (std::uint64_t p = 0; p < nCode; p++) {
    const std::size_t from = p * kPage;
    cd += sha256(std::string_view(m).substr(from, std::min<std::uint64_t>(kPage, dataoff - from)));
  }
  if (cd.size() != cdLength) fail(name + ": code directory size mismatch");

  Bytes sig;
  putBe32(sig, kCsMagicEmbeddedSignature);
  putBe32(sig, static_cast<std::uint32_t>(sigLength));
  putBe32(sig, 3);
  std::size_t off = superHeader;
  putBe32(sig, kCsSlotCodeDirectory);
  putBe32(sig, static_cast<std::uint32_t>(off));
  off += cd.size();
  putBe32(sig, kCsSlotRequirements);
  putBe32(sig, static_cast<std::uint32_t>(off));
  off += reqs.size();
  putBe32(sig, kCsSlotSignature);
  putBe32(sig, static_cast<std::uint32_t>(off));
  sig += cd;
  sig += reqs;
  putBe32(sig, kCsMagicBlobWrapper);  // the empty CMS wrapper of ad-hoc code
  putBe32(sig, 8);
  sig.resize(datasize, '\0');
  m += sig;
  return sha256(cd).substr(0, 20);
}

// Signs every slice of a thin or universal file; a universal file is laid out
// again, each slice at its own alignment, since the slices grow.
std::vector<Bytes> signFile(const fs::path& path, const SignSpec& spec) {
  Bytes f = readAll(path);
  const std::string name = path.filename().string();
  std::vector<Bytes> cdhashes;
  if (f.size() >= 4 && le32(f, 0) == kMhMagic64) {
    cdhashes.push_back(signSlice(f, spec, name));
    writeAll(path, f);
    return cdhashes;
  }
  if (f.size() < 8 || be32(f, 0) != kFatMagic) fail(name + ": not a Mach-O file");
  const std::uint32_t n = be32(f, 4);
  if (n == 0 || n > 16) fail(name + ": implausible number of slices");
  struct Arch {
    std::uint32_t cputype, cpusubtype, align;
    Bytes bytes;
  };
  std::vector<Arch> archs;
  for (std::uint32_t i = 0; i < n; i++) {
    const std::size_t h = 8 + 20 * std::size_t{i};
    const std::uint32_t off = be32(f, h + 8), size = be32(f, h + 12), align = be32(f, h + 16);
    if (std::uint64_t{off} + size > f.size() || align > 16) fail(name + ": bad universal header");
    archs.push_back({be32(f, h), be32(f, h + 4), align, f.substr(off, size)});
  }
  for (auto& a : archs) cdhashes.push_back(signSlice(a.bytes, spec, name));
  Bytes out;
  putBe32(out, kFatMagic);
  putBe32(out, n);
  std::uint64_t off = 8 + 20 * std::uint64_t{n};
  std::vector<std::uint64_t> offsets;
  for (const auto& a : archs) {
    off = roundUp(off, std::uint64_t{1} << a.align);
    offsets.push_back(off);
    off += a.bytes.size();
  }
  if (off > UINT32_MAX) fail(name + ": too large for a 32-bit universal header");
  for (std::size_t i = 0; i < archs.size(); i++) {
    putBe32(out, archs[i].cputype);
    putBe32(out, archs[i].cpusubtype);
    putBe32(out, static_cast<std::uint32_t>(offsets[i]));
    putBe32(out, static_cast<std::uint32_t>(archs[i].bytes.size()));
    putBe32(out, archs[i].align);
  }
  for (std::size_t i = 0; i < archs.size(); i++) {
    out.resize(offsets[i], '\0');
    out += archs[i].bytes;
  }
  writeAll(path, out);
  return cdhashes;
}

// --- the bundle's resources ------------------------------------------------------

// Apple's standard resource rules. "rules" seals the old way (SHA-1, only
// Resources/); "rules2" is what current systems check.
struct Rule {
  std::string pattern;
  int weight = 1;
  bool omit = false, optional = false, nested = false;
};
const std::vector<Rule> kRules = {
    {"^Resources/", 1, false, false, false},
    {"^Resources/.*\\.lproj/", 1000, false, true, false},
    {"^Resources/.*\\.lproj/locversion.plist$", 1100, true, false, false},
    {"^Resources/Base\\.lproj/", 1010, false, false, false},
    {"^version.plist$", 1, false, false, false},
};
const std::vector<Rule> kRules2 = {
    {".*\\.dSYM($|/)", 11, false, false, false},
    {"^(.*/)?\\.DS_Store$", 2000, true, false, false},
    {"^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|Library/"
     "(Automator|Spotlight|LoginItems))/",
     10, false, false, true},
    {"^.*", 1, false, false, false},
    {"^Info\\.plist$", 20, true, false, false},
    {"^PkgInfo$", 20, true, false, false},
    {"^Resources/", 20, false, false, false},
    {"^Resources/.*\\.lproj/", 1000, false, true, false},
    {"^Resources/.*\\.lproj/locversion.plist$", 1100, true, false, false},
    {"^Resources/Base\\.lproj/", 1010, false, false, false},
    {"^[^/]+$", 10, false, false, true},
    {"^embedded\\.provisionprofile$", 20, false, false, false},
    {"^version\\.plist$", 20, false, false, false},
};

// The heaviest rule that matches, or none.
const Rule* match(const std::vector<Rule>& rules, const std::string& rel) {
  const Rule* best = nullptr;
  for (const auto& r : rules)
    if (std::regex_search(rel, std::regex(r.pattern)) && (!best || r.weight > best->weight))
      best = &r;
  return best;
}

std::string xmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o += c;
  }
  return o;
}

// Apple's property-list text layout: tabs, data on its own line.
void putRules(std::string& x, const char* key, const std::vector<Rule>& rules) {
  std::vector<const Rule*> sorted;
  for (const auto& r : rules) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(),
            [](const Rule* a, const Rule* b) { return a->pattern < b->pattern; });
  x += "\t<key>" + std::string(key) + "</key>\n\t<dict>\n";
  for (const Rule* r : sorted) {
    x += "\t\t<key>" + xmlEscape(r->pattern) + "</key>\n";
    if (r->weight == 1 && !r->omit && !r->optional && !r->nested) {
      x += "\t\t<true/>\n";
      continue;
    }
    x += "\t\t<dict>\n";
    if (r->nested) x += "\t\t\t<key>nested</key>\n\t\t\t<true/>\n";
    if (r->omit) x += "\t\t\t<key>omit</key>\n\t\t\t<true/>\n";
    if (r->optional) x += "\t\t\t<key>optional</key>\n\t\t\t<true/>\n";
    x += "\t\t\t<key>weight</key>\n\t\t\t<real>" + std::to_string(r->weight) + "</real>\n";
    x += "\t\t</dict>\n";
  }
  x += "\t</dict>\n";
}

struct Nested {
  std::vector<Bytes> cdhashes;  // one per slice
};

// The designated requirement of ad-hoc code: its own cdhash, one per slice,
// in ascending order; CodeResources records the first of them as the cdhash,
// as bundles that Apple's tool sealed show.
std::string adhocRequirement(std::vector<Bytes> cdhashes) {
  std::sort(cdhashes.begin(), cdhashes.end());
  std::string r;
  for (const auto& h : cdhashes) r += (r.empty() ? "" : " or ") + std::string("cdhash H\"") + hex(h) + "\"";
  return r;
}

Bytes codeResources(const std::map<std::string, Bytes>& files,
                    const std::map<std::string, Nested>& nested) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  x += "\t<key>files</key>\n\t<dict>\n";
  for (const auto& [rel, bytes] : files) {
    const Rule* r = match(kRules, rel);
    if (!r || r->omit) continue;
    x += "\t\t<key>" + xmlEscape(rel) + "</key>\n";
    if (r->optional) {
      x += "\t\t<dict>\n\t\t\t<key>hash</key>\n\t\t\t<data>\n\t\t\t" + base64(sha1(bytes)) +
           "\n\t\t\t</data>\n\t\t\t<key>optional</key>\n\t\t\t<true/>\n\t\t</dict>\n";
    } else {
      x += "\t\t<data>\n\t\t" + base64(sha1(bytes)) + "\n\t\t</data>\n";
    }
  }
  x += "\t</dict>\n\t<key>files2</key>\n\t<dict>\n";
  // Both kinds of entry in one sorted run of keys.
  std::set<std::string> keys;
  for (const auto& [rel, bytes] : files) keys.insert(rel);
  for (const auto& [rel, n] : nested) keys.insert(rel);
  for (const auto& rel : keys) {
    x += "\t\t<key>" + xmlEscape(rel) + "</key>\n\t\t<dict>\n";
    if (auto n = nested.find(rel); n != nested.end()) {
      std::vector<Bytes> sorted = n->second.cdhashes;
      std::sort(sorted.begin(), sorted.end());
      x += "\t\t\t<key>cdhash</key>\n\t\t\t<data>\n\t\t\t" + base64(sorted.front()) +
           "\n\t\t\t</data>\n\t\t\t<key>requirement</key>\n\t\t\t<string>" +
           xmlEscape(adhocRequirement(sorted)) + "</string>\n";
    } else {
      x += "\t\t\t<key>hash2</key>\n\t\t\t<data>\n\t\t\t" + base64(sha256(files.at(rel))) +
           "\n\t\t\t</data>\n";
      if (const Rule* r = match(kRules2, rel); r && r->optional)
        x += "\t\t\t<key>optional</key>\n\t\t\t<true/>\n";
    }
    x += "\t\t</dict>\n";
  }
  x += "\t</dict>\n";
  putRules(x, "rules", kRules);
  putRules(x, "rules2", kRules2);
  x += "</dict>\n</plist>\n";
  return x;
}

// The string value of a top-level key of Info.plist (XML form).
std::string plistString(const Bytes& plist, const std::string& key) {
  const std::regex re("<key>" + key + "</key>\\s*<string>([^<]*)</string>");
  std::smatch m;
  if (!std::regex_search(plist, m, re)) fail("Info.plist has no string " + key);
  return m[1];
}

void signBundle(const fs::path& app) {
  // Nothing can seal what lies beside Contents, and a Mac calls such a bundle
  // damaged: refused before anything is written.
  std::vector<std::string> stray;
  for (const auto& e : fs::directory_iterator(app))
    if (e.path().filename() != "Contents") stray.push_back(e.path().filename().string());
  if (!stray.empty()) {
    std::sort(stray.begin(), stray.end());
    fail(stray.front() + ": beside Contents at the bundle's root, where nothing may be");
  }
  const fs::path contents = app / "Contents";
  const Bytes info = readAll(contents / "Info.plist");
  const std::string ident = plistString(info, "CFBundleIdentifier");
  const std::string exeRel = "MacOS/" + plistString(info, "CFBundleExecutable");
  fs::remove_all(contents / "_CodeSignature");

  // Every file below Contents, in byte order of its path; links and special
  // files are not sealed here, so they stop the signing instead.
  std::vector<std::string> rels;
  for (auto it = fs::recursive_directory_iterator(contents); it != fs::end(it); ++it) {
    const auto st = it->symlink_status();
    if (fs::is_directory(st)) continue;
    const std::string rel = fs::relative(it->path(), contents).generic_string();
    if (!fs::is_regular_file(st)) fail(rel + ": neither a file nor a folder");
    rels.push_back(rel);
  }
  std::sort(rels.begin(), rels.end());
  if (std::find(rels.begin(), rels.end(), exeRel) == rels.end())
    fail("no main executable " + exeRel);

  std::map<std::string, Bytes> files;
  std::map<std::string, Nested> nested;
  for (const auto& rel : rels) {
    if (rel == exeRel) continue;  // sealed by its own signature
    const Rule* r = match(kRules2, rel);
    if (!r || r->omit) continue;
    const fs::path path = contents / rel;
    if (r->nested) {
      if (!isMachO(readAll(path))) fail(rel + ": in a place for code, but not Mach-O code");
      SignSpec spec;
      spec.identifier = fs::path(rel).stem().string();
      nested[rel].cdhashes = signFile(path, spec);
    } else {
      files[rel] = readAll(path);
    }
  }

  const Bytes resources = codeResources(files, nested);
  fs::create_directories(contents / "_CodeSignature");
  writeAll(contents / "_CodeSignature" / "CodeResources", resources);

  SignSpec spec;
  spec.identifier = ident;
  spec.mainBinary = true;
  spec.infoHash = sha256(info);
  spec.resourcesHash = sha256(resources);
  signFile(contents / exeRel, spec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: machosign APP.app\n";
    return 2;
  }
  try {
    signBundle(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "machosign: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
