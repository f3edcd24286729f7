// Packs files into a ZIP archive that depends on nothing but their bytes and
// names: entries in the order given, deflated, no folder entries, every entry
// dated 2026-01-01 00:00 with Unix mode 0644, no extra fields.
//   packzip OUT.zip NAME=PATH...
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// MS-DOS date and time of 2026-01-01 00:00:00.
constexpr zip_uint16_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint32_t kMode = 0100644;  // regular file, rw-r--r--

bool fail(const std::string& what, zip_t* za) {
  std::cerr << "packzip: " << what;
  if (za) std::cerr << ": " << zip_strerror(za);
  std::cerr << "\n";
  return false;
}

bool pack(const std::string& out, const std::vector<std::pair<std::string, std::string>>& files) {
  std::remove(out.c_str());
  int err = 0;
  zip_t* za = zip_open(out.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!za) return fail("cannot create " + out, nullptr);

  // The sources stay alive until zip_close, which reads them.
  std::vector<std::string> data;
  data.reserve(files.size());
  for (const auto& [name, path] : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      zip_discard(za);
      return fail("cannot read " + path, nullptr);
    }
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string& bytes = data.back();
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (!src) {
      zip_discard(za);
      return fail("cannot add " + name, za);
    }
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      zip_discard(za);
      return fail("cannot add " + name, za);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9) < 0 ||
        zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) < 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kMode << 16) < 0) {
      zip_discard(za);
      return fail("cannot set the attributes of " + name, za);
    }
  }
  if (zip_close(za) < 0) {
    fail("cannot write " + out, za);
    zip_discard(za);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: packzip OUT.zip NAME=PATH...\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    if (eq == 0 || eq == std::string::npos || arg.back() == '/' || arg[eq - 1] == '/') {
      std::cerr << "packzip: bad entry " << arg << " (want NAME=PATH, NAME a file)\n";
      return 2;
    }
    files.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
  }
  return pack(argv[1], files) ? 0 : 1;
}
