// The add-in's home on the web and its identity; the carried manifest and the
// browser extension name the same site and Id.
#pragma once

namespace tolvi {
inline constexpr const char kSite[] = "https://tolvimar.uz";
inline constexpr const char kMirror[] = "https://tolvimar-uz.github.io/tolvimar";
inline constexpr const char kAddinId[] = "56f2602a-80d0-4c59-a2ca-293c167b23cf";
// The product's name in the two scripts; the window's title is always the first.
inline constexpr const char kName[] = "Толвимар";
inline constexpr const char kNameLatin[] = "Tolvimar";
}  // namespace tolvi
