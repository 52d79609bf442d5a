/*
 * Pure text helpers for paths separated by "/". Join builds on WithTrailingSeparator, and Resolve
 * builds on Join.
 */
#include "files/Paths.h"

namespace vellumar::paths {

bool IsRoot(std::string_view path) {
    return path.size() == 1 && path.front() == kSeparator;
}

std::string WithoutTrailingSeparator(std::string_view path) {
    // The size > 1 bound keeps the root: "///" becomes "/", and "a//" becomes "a".
    while (path.size() > 1 && path.back() == kSeparator) {
        path.remove_suffix(1);
    }
    return std::string(path);
}

std::string WithTrailingSeparator(std::string_view folder) {
    std::string text(folder);
    if (text.empty() || text.back() != kSeparator) {
        text += kSeparator;
    }
    return text;
}

std::string Join(std::string_view folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    std::string text = WithTrailingSeparator(folder);
    text += name;
    return text;
}

std::string Resolve(std::string_view base, std::string_view path) {
    // For example, Resolve("/home", "x") gives "/home/x", while Resolve("/home", "/etc") gives
    // "/etc".
    if (path.empty() || path.front() == kSeparator || base.empty()) {
        return std::string(path);
    }
    return Join(base, path);
}

}  // namespace vellumar::paths
