// What an extension package may hold. The carried packages have 10 entries,
// 22 KB unpacked, names of at most 25 bytes and 3 parts, a manifest.json of
// 1.2 KB; every limit leaves them wide room and stops a hostile package early.
#pragma once

#include <cstddef>

namespace tolvi::pkglimits {

inline constexpr size_t kMaxEntries = 1000;            // entries in the central directory
inline constexpr size_t kMaxEntry = size_t{32} << 20;  // one entry's content; more refuses
inline constexpr size_t kMaxTotal = size_t{64} << 20;  // all entries' content together
inline constexpr size_t kMaxNameBytes = 1024;          // an entry's name as stored
inline constexpr size_t kMaxNamePart = 200;            // one part, room left for a temporary suffix
inline constexpr size_t kMaxDepth = 32;                // parts of a normalised name
inline constexpr size_t kMaxManifest = size_t{1} << 20;  // manifest.json, before it is parsed
inline constexpr size_t kMaxJsonDepth = 64;            // its nesting (the carried ones: 4)

}  // namespace tolvi::pkglimits
