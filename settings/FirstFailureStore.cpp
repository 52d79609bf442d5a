/*
 * Wraps another settings store so that only its first failure, from Read or Write, propagates.
 */
#include "settings/FirstFailureStore.h"

namespace vellumar {

std::string FirstFailureStore::Read(std::string_view key, std::string_view defaultText) {
    try {
        return m_inner.Read(key, defaultText);
    } catch (...) {
        // One flag serves both Read and Write, so after any failure a later read returns its
        // default text.
        if (!m_failed) {
            m_failed = true;
            throw;
        }
        return std::string(defaultText);
    }
}

void FirstFailureStore::Write(std::string_view key, std::string_view text) {
    try {
        m_inner.Write(key, text);
    } catch (...) {
        if (!m_failed) {
            m_failed = true;
            throw;
        }
    }
}

}  // namespace vellumar
