#pragma once
// Libraries that only some books need, opened the first time one does. Each
// shared library the converter links costs every start the time to map and
// relocate it, and most books hold neither an SVG drawing nor a WebP picture.
// The headers still give the functions' types:
//
//     struct Webp {
//         decltype(&WebPGetInfo) getInfo = nullptr;
//         Result<void> Load() {
//             LoadedLibrary library("libwebp.so.7", "libwebp", "reads WebP pictures");
//             library.Find(getInfo, "WebPGetInfo");
//             return library.Ready();
//         }
//     };
//     const auto& webp = LoadOnce<Webp>();  // Result<const Webp*>
//
// A library once opened stays for the life of the process.

#include <string>

#include "base/Result.h"

namespace vellumar::epub {

class LoadedLibrary final {
  public:
    // Opens the library by its soname. `name` and `role` word the reasons of
    // Ready: "librsvg, which renders them, is not installed".
    LoadedLibrary(const char* soname, std::string name, std::string role);

    // Sets `function` to the library's function `symbol` (or to one of the
    // libraries it brings), or to nullptr when there is none.
    template <typename Function>
    void Find(Function*& function, const char* symbol) {
        function = reinterpret_cast<Function*>(Address(symbol));
    }

    // Fails with what is missing: the library, or the first function that
    // Find did not find.
    Result<void> Ready() const;

  private:
    void* Address(const char* symbol);

    void* m_handle;
    std::string m_name;
    std::string m_role;
    std::string m_missing;
};

// The functions of a library, looked up the first time they are asked for and
// kept: `Functions` has a `Result<void> Load()` that fills them in. A library
// that failed to load is not tried again.
template <typename Functions>
const Result<const Functions*>& LoadOnce() {
    static const Result<const Functions*> loaded = []() -> Result<const Functions*> {
        static Functions functions;
        if (auto ready = functions.Load(); !ready) {
            return ready.Error();
        }
        return &functions;
    }();
    return loaded;
}

}  // namespace vellumar::epub
