#include "epub/Paths.h"

#include <vector>

#include "base/Percent.h"

namespace vellumar::epub {

namespace {

bool HasScheme(std::string_view href) {
    for (std::size_t i = 0; i < href.size(); ++i) {
        const char c = href[i];
        if (c == ':') {
            return i > 0;
        }
        const bool schemeChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<std::string> Resolve(std::string_view from, std::string_view href,
                                   std::string* fragment) {
    while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n')) {
        href.remove_prefix(1);
    }
    while (!href.empty() && (href.back() == ' ' || href.back() == '\t' || href.back() == '\n')) {
        href.remove_suffix(1);
    }
    if (href.empty()) {
        return std::nullopt;
    }
    const std::size_t hash = href.find('#');
    if (fragment != nullptr) {
        *fragment =
            hash == std::string_view::npos ? std::string() : percent::Decode(href.substr(hash + 1));
    }
    std::string_view path = href.substr(0, hash);
    const std::size_t query = path.find('?');
    path = path.substr(0, query);
    if (HasScheme(path) || path.starts_with('/')) {
        return std::nullopt;
    }
    // A bare "#x" points into `from` itself.
    const std::string joined =
        path.empty() ? std::string(from) : FolderOf(from) + percent::Decode(path);
    if (joined.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace vellumar::epub
