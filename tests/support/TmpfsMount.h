#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vellumar::test {

// A small tmpfs mounted on an existing folder for the life of the object, for
// tests that need a real full or noexec file system. Mounting needs root (or
// the capability); Error() then says why it could not be had, for a skip.
class TmpfsMount {
  public:
    // `options` as mount(8) takes them, e.g. "size=64k,noexec".
    TmpfsMount(std::string folder, const std::string& options) : m_folder(std::move(folder)) {
        unsigned long flags = 0;
        std::string data;
        std::size_t start = 0;
        while (start <= options.size()) {
            const std::size_t comma = std::min(options.find(',', start), options.size());
            const std::string option = options.substr(start, comma - start);
            if (option == "noexec") {
                flags |= MS_NOEXEC;
            } else if (!option.empty()) {
                data += (data.empty() ? "" : ",") + option;
            }
            start = comma + 1;
        }
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", flags, data.c_str()) == 0) {
            m_mounted = true;
        } else {
            m_error = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + ")";
        }
    }
    ~TmpfsMount() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Makes the file system read-only from now on (also for root).
    bool MakeReadOnly() {
        return m_mounted &&
               ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }

  private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace vellumar::test
