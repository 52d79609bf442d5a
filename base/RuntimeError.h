#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumar {

// The program's run-time errors carry a number, a description and a source, the
// way every handler's error report expects them. Numbers and texts follow the
// classic run-time library, e.g. 53 "File not found" or 76 "Path not found".
namespace err {
inline constexpr std::int32_t kInvalidCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kDivisionByZero = 11;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInternal = 51;
inline constexpr std::int32_t kBadFileName = 52;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kDeviceIo = 57;
inline constexpr std::int32_t kFileExists = 58;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kTooManyFiles = 67;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccess = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kDllNotFound = 48;
inline constexpr std::int32_t kDllEntryNotFound = 453;
}  // namespace err

// The standard description of an error number; unknown numbers read
// "Application-defined or object-defined error".
std::string_view ErrorDescription(std::int32_t number);

// The run-time error number that stands for a POSIX errno value.
std::int32_t ErrorNumberFromErrno(int errnoValue);

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(std::int32_t number, std::string description, std::string source = {});

    std::int32_t Number() const { return m_number; }
    const std::string& Description() const { return m_description; }
    const std::string& Source() const { return m_source; }

  private:
    std::int32_t m_number;
    std::string m_description;
    std::string m_source;
};

// Raise error `number` with its standard description.
[[noreturn]] void Raise(std::int32_t number, std::string source = {});
// Raise the run-time error that stands for errno value `errnoValue`.
[[noreturn]] void RaiseErrno(int errnoValue, std::string source = {});

// Turns whatever a handler step threw into the program's error form: a
// RuntimeError as it is, std::bad_alloc as 7, std::out_of_range as 9,
// std::overflow_error as 6, any other exception as 51 with its message.
RuntimeError CurrentExceptionAsRuntimeError();

}  // namespace vellumar
