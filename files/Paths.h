#pragma once

#include <string>
#include <string_view>

// The separator rules every path of the program follows, in one place: a
// folder written with or without its trailing separator, joining a name to a
// folder, and the root, which is the one folder that keeps its separator.
// Plain text only; nothing here touches the file system.
namespace vellumar::paths {

inline constexpr char kSeparator = '/';

// True for "/" alone.
bool IsRoot(std::string_view path);

// `path` without trailing separators; the root stays "/".
std::string WithoutTrailingSeparator(std::string_view path);

// `folder` ending with exactly the separator it had, or one added; "" gives "/".
std::string WithTrailingSeparator(std::string_view folder);

// `name` below `folder`, with one separator between them (none added when
// `folder` already ends with one). An empty folder gives `name` as it is.
std::string Join(std::string_view folder, std::string_view name);

// `path` as seen from `base`: a relative path below `base`; an absolute or
// empty path, or an empty base, leaves `path` as it is.
std::string Resolve(std::string_view base, std::string_view path);

}  // namespace vellumar::paths
