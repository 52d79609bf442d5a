#include "epub/LoadedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace vellumar::epub {

LoadedLibrary::LoadedLibrary(const char* soname, std::string name, std::string role)
    : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)),
      m_name(std::move(name)),
      m_role(std::move(role)) {}

void* LoadedLibrary::Address(const char* symbol) {
    if (m_handle == nullptr) {
        return nullptr;
    }
    // dlsym searches the libraries this one brings as well.
    void* address = dlsym(m_handle, symbol);
    if (address == nullptr && m_missing.empty()) {
        m_missing = symbol;
    }
    return address;
}

Result<void> LoadedLibrary::Ready() const {
    if (m_handle == nullptr) {
        return Failure{m_name + ", which " + m_role + ", is not installed"};
    }
    if (!m_missing.empty()) {
        return Failure{"the " + m_name + " installed, which " + m_role + ", lacks " + m_missing};
    }
    return {};
}

}  // namespace vellumar::epub
