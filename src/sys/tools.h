// The system tools the installer runs; on a Mac they sit in /usr/bin.
#pragma once

namespace tolvi {
inline constexpr const char kOpenTool[] = "/usr/bin/open";
inline constexpr const char kPgrepTool[] = "/usr/bin/pgrep";
inline constexpr const char kDefaultsTool[] = "/usr/bin/defaults";
inline constexpr const char kSqliteTool[] = "/usr/bin/sqlite3";
inline constexpr const char kOsascriptTool[] = "/usr/bin/osascript";
}  // namespace tolvi
