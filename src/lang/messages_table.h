#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "lang/format.h"

namespace tolvi {
struct MessageRow {
  const char* key;
  const char* cyrillic;
  const char* latin;
};
// The shared table: every key, worded for macOS.
extern const MessageRow kMessages[];
extern const size_t kMessageCount;

// The systems whose users see other words for some keys.
enum class TextPlatform { darwin, windows };
// The rows that stand in for the shared table's on p, by the same keys and
// with the same placeholders in the same order; none on darwin.
std::span<const MessageRow> platformRows(TextPlatform p);
// This build's platformRows, from the platform part of lang.
std::span<const MessageRow> platformTexts();

// What T prints for row: its text in the current script, formatted with args.
std::string rowText(const MessageRow& row, std::span<const Arg> args);
}  // namespace tolvi
