/*
 * Maps error numbers to their standard texts and POSIX errno values to error numbers, and builds
 * RuntimeError objects from them. Raise and RaiseErrno always throw a RuntimeError that carries
 * the standard description, while CurrentExceptionAsRuntimeError turns an exception that is
 * already in flight into the same form for a handler's report.
 */
#include "base/RuntimeError.h"

#include <cerrno>
#include <exception>
#include <new>
#include <utility>

namespace vellumar {

// Only the numbers listed here have a text of their own; 0, negative numbers and any number not
// listed get the default text.
std::string_view ErrorDescription(std::int32_t number) {
    switch (number) {
        case 3:
            return "Return without GoSub";
        case 5:
            return "Invalid procedure call or argument";
        case 6:
            return "Overflow";
        case 7:
            return "Out of memory";
        case 9:
            return "Subscript out of range";
        case 10:
            return "This array is fixed or temporarily locked";
        case 11:
            return "Division by zero";
        case 13:
            return "Type mismatch";
        case 14:
            return "Out of string space";
        case 28:
            return "Out of stack space";
        case 48:
            return "Error in loading DLL";
        case 51:
            return "Internal error";
        case 52:
            return "Bad file name or number";
        case 53:
            return "File not found";
        case 54:
            return "Bad file mode";
        case 55:
            return "File already open";
        case 57:
            return "Device I/O error";
        case 58:
            return "File already exists";
        case 61:
            return "Disk full";
        case 62:
            return "Input past end of file";
        case 67:
            return "Too many files";
        case 68:
            return "Device unavailable";
        case 70:
            return "Permission denied";
        case 71:
            return "Disk not ready";
        case 74:
            return "Can't rename with different drive";
        case 75:
            return "Path/File access error";
        case 76:
            return "Path not found";
        case 91:
            return "Object variable or With block variable not set";
        case 429:
            return "ActiveX component can't create object";
        case 438:
            return "Object doesn't support this property or method";
        case 440:
            return "Automation error";
        case 453:
            return "Specified DLL function not found";
        default:
            return "Application-defined or object-defined error";
    }
}

// Several errno values share one number, for example ENOSPC, EDQUOT and EFBIG all read as Disk
// full. ENXIO and ENODEV give 68, which ErrorDescription reads as "Device unavailable", and any
// errno not listed becomes 75, "Path/File access error".
std::int32_t ErrorNumberFromErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return err::kFileNotFound;
        case ENOTDIR:
            return err::kPathNotFound;
        case EACCES:
        case EPERM:
            return err::kPermissionDenied;
        case EEXIST:
            return err::kFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return err::kDiskFull;
        case EMFILE:
        case ENFILE:
            return err::kTooManyFiles;
        case EIO:
            return err::kDeviceIo;
        case ENOMEM:
            return err::kOutOfMemory;
        case ENAMETOOLONG:
            return err::kBadFileName;
        case ENXIO:
        case ENODEV:
            return 68;
        case EINVAL:
            return err::kInvalidCall;
        default:
            return err::kPathFileAccess;
    }
}

// The base is built from a copy of `description`, so what() returns the same text. Base classes
// are initialized before members, so the copy is taken before m_description moves the string out.
RuntimeError::RuntimeError(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      m_number(number),
      m_description(std::move(description)),
      m_source(std::move(source)) {}

// Takes the description from ErrorDescription, so Raise(53) throws a RuntimeError with number 53,
// "File not found" and the given source.
void Raise(std::int32_t number, std::string source) {
    throw RuntimeError(number, std::string(ErrorDescription(number)), std::move(source));
}

// For example, ENOENT goes through ErrorNumberFromErrno to 53 and is thrown as "File not found".
void RaiseErrno(int errnoValue, std::string source) {
    Raise(ErrorNumberFromErrno(errnoValue), std::move(source));
}

// This must be called inside a catch block, because the bare rethrow needs an exception that is in
// flight. The RuntimeError handler must stay ahead of the std::exception handler, since otherwise
// a RuntimeError would be reported as 51.
RuntimeError CurrentExceptionAsRuntimeError() {
    try {
        throw;
    } catch (const RuntimeError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return RuntimeError(err::kOutOfMemory, std::string(ErrorDescription(err::kOutOfMemory)));
    } catch (const std::out_of_range&) {
        return RuntimeError(err::kSubscriptOutOfRange,
                            std::string(ErrorDescription(err::kSubscriptOutOfRange)));
    } catch (const std::overflow_error&) {
        return RuntimeError(err::kOverflow, std::string(ErrorDescription(err::kOverflow)));
    } catch (const std::exception& e) {
        // Unlike the cases above, the exception's own message replaces the standard text for 51.
        return RuntimeError(err::kInternal, e.what());
    } catch (...) {
        // A thrown value that is not a std::exception carries no message, so it gets the standard
        // "Internal error".
        return RuntimeError(err::kInternal, std::string(ErrorDescription(err::kInternal)));
    }
}

}  // namespace vellumar
