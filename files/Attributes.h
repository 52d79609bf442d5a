#pragma once

#include <cstdint>
#include <string>

namespace vellumar {

// File attribute bits as the program's routines know them. On this platform
// they are derived from the file system: read-only = the owner may not write,
// hidden = the name starts with ".", archive = every regular file, reparse
// point = a symbolic link. Nothing is ever "system".
namespace attr {
inline constexpr std::uint32_t kNormal = 0;
inline constexpr std::uint32_t kReadOnly = 1;
inline constexpr std::uint32_t kHidden = 2;
inline constexpr std::uint32_t kSystem = 4;
inline constexpr std::uint32_t kDirectory = 16;
inline constexpr std::uint32_t kArchive = 32;
inline constexpr std::uint32_t kReparsePoint = 1024;
}  // namespace attr

// The attributes of `path` itself (a symbolic link is not followed, and reads
// as a reparse point, plus directory when it points at one). Raises the
// run-time error for the failure (53, 76, 70, ...).
std::uint32_t GetAttributes(const std::string& path);

// Sets the attributes of `path`. Only read-only has an effect here: without it
// the entry becomes writable by its owner ("normal"); with it, write
// permission is taken away. Links are left alone. Raises on failure.
void SetAttributes(const std::string& path, std::uint32_t attributes);

}  // namespace vellumar
