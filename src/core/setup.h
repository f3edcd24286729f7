// The context of every action: where installed files come from, where lines
// go, what was chosen, who hears about progress.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/machine.h"
#include "base/result.h"
#include "base/writer.h"
#include "core/http.h"
#include "lang/format.h"
#include "payload_offline/tree.h"

namespace tolvi {

// n counts from 1 to total; label is the step's text in the current script.
using StepFn = std::function<void(int n, int total, const std::string& label)>;
// Asked when Word must be closed first: true once it is closed, false when the
// user gives up. An empty function means nobody can be asked.
using WaitFn = std::function<bool()>;

// GET url with client, with the installer's User-Agent; status 200 only.
Result<std::string> fetchWith(const HttpClient& client, const std::string& url);

struct Setup {
  Machine machine;     // the home folder, environment, clock and probes of this run
  std::string site;    // the add-in's web site, no trailing "/"
  std::string mirror;  // second choice for downloads
  std::string src;     // folder tried first by get; empty for none
  std::shared_ptr<const FileTree> payload;  // the carried files; null in a build without them
  std::shared_ptr<Writer> out;
  HttpClient client;
  std::chrono::milliseconds retryDelay{2000};
  std::vector<std::string> sel;  // chosen component ids; empty: the driver's default
  StepFn step;
  std::string lastBackup;

  // The bytes of an installable file by its payload name ("manifest.xml",
  // "fonts/…", "install/…"): the source folder, else the carried copy, else
  // the web site and its mirror.
  Result<std::string> get(std::string_view name) const;
  Result<std::string> fetch(const std::string& url) const { return fetchWith(client, url); }
  // One line to out: the format and "\n", formatted when args are given.
  void say(std::string_view fmt, std::initializer_list<Arg> args = {}) const;
  // The common case: one finished text, never read as a template.
  void line(const std::string& text) const { say("%s", {text}); }
};

// The site from TOLVI_SITE and the source folder from srcDir, else TOLVI_SRC,
// both asked of machine.
Setup newSetup(const std::string& srcDir, std::shared_ptr<Writer> out, Machine machine);

// A download's answer that was not 200.
Error httpError(const std::string& url, long code);

// Replaces the file at path as a whole (writeFileSafe): folders 0755, file
// 0644, never through a link and never outside the home folder.
Status writeFile(const std::string& home, const std::string& path, std::string_view data);

}  // namespace tolvi
