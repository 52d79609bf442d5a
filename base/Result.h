#pragma once
// What a routine that can fail returns: its value, or why it has none. A
// failure always carries a reason in words, so no caller has to guess one.
//
//     Result<Bytes> Read(...) {
//         if (...) return Failure{"the header is truncated"};
//         return bytes;
//     }
//     auto read = Read(...);
//     if (!read) return read.Error();  // passed on, reason and all
//     Use(*read);
//
// The error type defaults to Failure; a library whose callers act on more
// than the reason (whether another converter may try a book, say) names its
// own. Asking a failed result for its value is a programming error and
// throws std::bad_variant_access, as std::get does.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vellumar {

struct Failure {
    std::string reason;
};

template <typename T, typename E = Failure>
class [[nodiscard]] Result final {
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & { return std::get<0>(m_state); }
    const T& Value() const& { return std::get<0>(m_state); }
    T&& Value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T&& operator*() && { return std::move(*this).Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    const E& Error() const { return std::get<1>(m_state); }

  private:
    std::variant<T, E> m_state;
};

// Success without a value, or why not.
template <typename E>
class [[nodiscard]] Result<void, E> final {
  public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool Ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return Ok(); }

    const E& Error() const { return m_error.value(); }

  private:
    std::optional<E> m_error;
};

}  // namespace vellumar
