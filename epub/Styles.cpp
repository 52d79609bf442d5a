#include "epub/Styles.h"

#include <map>
#include <unordered_set>

#include "book/Links.h"
#include "epub/Problem.h"
#include "epub/css/Cascade.h"
#include "epub/css/StyleSheet.h"

namespace vellumar::epub {

struct BookStyles::Data {
    struct File {
        std::optional<std::string> text;  // nullopt: the book does not hold it
        std::shared_ptr<const css::StyleSheet> sheet;
        std::vector<std::string> imports;  // paths from the root
    };

    BookFileSource source;
    StyleLimits limits;
    std::map<std::string, File> files;
    std::size_t rules = 0;  // of all files
    std::uint64_t work = 0;

    // Parses a sheet with what is left of the rule bound after `taken`.
    css::StyleSheet Parse(std::string_view css, std::size_t taken) const {
        const std::size_t left = limits.maxRules > taken ? limits.maxRules - taken : 0;
        css::StyleSheet sheet = css::StyleSheet::Parse(css, left);
        if (sheet.RuleCount() > left) {
            Unsafe("the book's stylesheets hold more than " + std::to_string(limits.maxRules) +
                   " rules");
        }
        return sheet;
    }

    // The imports of a sheet found at `from`, as paths from the root; those
    // that leave the book are dropped.
    static std::vector<std::string> Resolved(const std::string& from,
                                             const css::StyleSheet& sheet) {
        std::vector<std::string> out;
        for (const std::string& target : sheet.Imports()) {
            if (auto path = book::LinkedFile(from, target)) {
                out.push_back(std::move(*path));
            }
        }
        return out;
    }

    const File& Load(const std::string& path) {
        auto it = files.find(path);
        if (it != files.end()) {
            return it->second;
        }
        File file;
        file.text = source(path);
        if (file.text) {
            auto sheet = std::make_shared<const css::StyleSheet>(Parse(*file.text, rules));
            rules += sheet->RuleCount();
            file.imports = Resolved(path, *sheet);
            file.sheet = std::move(sheet);
        }
        return files.emplace(path, std::move(file)).first->second;
    }

    void Charge(std::uint64_t steps) {
        work += steps;
        if (work > limits.maxWork) {
            Unsafe("the book's stylesheets take too long to apply");
        }
    }

    // Every sheet reachable through `imports` (of a sheet at `root`) in
    // cascade order, each where it counts last. Walking the imports in
    // reverse and keeping each sheet where it is first met gives exactly
    // that, in reverse, and never walks a sheet twice.
    std::vector<std::string> Expand(const std::string& root,
                                    const std::vector<std::string>& imports) {
        std::vector<std::string> reversed;
        std::unordered_set<std::string> seen{root};
        std::vector<std::pair<std::string, int>> stack;
        stack.reserve(imports.size());
        for (const std::string& path : imports) {
            stack.emplace_back(path, 1);
        }
        while (!stack.empty()) {
            auto [path, depth] = std::move(stack.back());
            stack.pop_back();
            Charge(1);
            if (!seen.insert(path).second) {
                continue;
            }
            const File& file = Load(path);
            if (!file.text) {
                continue;
            }
            reversed.push_back(path);
            if (depth < kMaxImportDepth) {
                for (const std::string& next : file.imports) {
                    stack.emplace_back(next, depth + 1);
                }
            }
        }
        return {reversed.rbegin(), reversed.rend()};
    }
};

BookStyles::BookStyles(BookFileSource source, StyleLimits limits)
    : m_data(std::make_unique<Data>(Data{std::move(source), limits, {}, 0, 0})) {}

BookStyles::~BookStyles() = default;

std::vector<std::string> BookStyles::ImportsOf(const std::string& path) {
    const std::vector<std::string> imports = m_data->Load(path).imports;
    return m_data->Expand(path, imports);
}

std::vector<std::string> BookStyles::ImportsOf(const std::string& pagePath, std::string_view css) {
    // Imports stand before every other rule, so a parse that stops at the
    // first rule sees them all.
    const css::StyleSheet sheet = css::StyleSheet::Parse(css, 0);
    return m_data->Expand(pagePath, Data::Resolved(pagePath, sheet));
}

std::vector<std::pair<std::string, std::string_view>> BookStyles::Files() const {
    std::vector<std::pair<std::string, std::string_view>> out;
    for (const auto& [path, file] : m_data->files) {
        if (file.text) {
            out.emplace_back(path, *file.text);
        }
    }
    return out;
}

PageStyles::PageStyles(BookStyles& book, std::string pagePath)
    : m_book(book), m_pagePath(std::move(pagePath)), m_cascade(std::make_unique<css::Cascade>()) {}

PageStyles::~PageStyles() = default;
PageStyles::PageStyles(PageStyles&&) noexcept = default;

void PageStyles::AddLinked(const std::string& path) {
    BookStyles::Data& book = *m_book.m_data;
    for (const std::string& imported : m_book.ImportsOf(path)) {
        m_cascade->Append(book.Load(imported).sheet);
    }
    if (const auto& sheet = book.Load(path).sheet) {
        m_cascade->Append(sheet);
    }
}

void PageStyles::AddInline(std::string_view css) {
    BookStyles::Data& book = *m_book.m_data;
    auto sheet =
        std::make_shared<const css::StyleSheet>(book.Parse(css, book.rules + m_inlineRules));
    m_inlineRules += sheet->RuleCount();
    for (const std::string& imported :
         book.Expand(m_pagePath, BookStyles::Data::Resolved(m_pagePath, *sheet))) {
        m_cascade->Append(book.Load(imported).sheet);
    }
    m_cascade->Append(std::move(sheet));
}

ComputedStyle PageStyles::Compute(const StyledElement& element, const ComputedStyle& parent,
                                  std::string_view styleAttribute) {
    std::uint64_t work = 0;
    const ComputedStyle style = m_cascade->Compute(element, parent, styleAttribute, work);
    m_book.m_data->Charge(work);
    return style;
}

}  // namespace vellumar::epub
