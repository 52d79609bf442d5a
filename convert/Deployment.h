#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/EventPump.h"
#include "base/Guard.h"

namespace vellumar {

class cUnzip;

// The converter's deployment for one conversion run: the archive from the
// program's resource is written to the temporary folder when no copy is
// there, unpacked into the converter folder, and the copy deleted; after the
// last file the converter folder goes again. Paths and their checks are the
// TempFolder module's. The loaded bytes and the unzipper live as long as the
// object, which lives for one run.
class Deployment final {
  public:
    // Gives the archive's bytes; they must stay valid while the object lives.
    using ResourceLoader = std::function<std::span<const std::byte>()>;

    Deployment(ResourceLoader loader, std::string programFolder);
    ~Deployment();
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    // Statements 110 to 126 of the run: load the archive (110), write the copy
    // when it is missing (112), enter the program folder (114), unpack the copy
    // with a new unzipper (116 to 124), delete the copy (126). A statement that
    // raises is reported through `guard` and the next one runs.
    void Deploy(Guard& guard, IEventPump& pump);

    // Statement 160: deletes the converter folder (and the private folder
    // around it when that is empty).
    void Remove(Guard& guard, IEventPump& pump);

  private:
    cUnzip& Unzipper();

    ResourceLoader m_loader;
    std::string m_programFolder;
    std::span<const std::byte> m_bytes;
    std::unique_ptr<cUnzip> m_unzip;
};

// The folder of the running program file, without a trailing separator.
std::string ProgramFolder();

}  // namespace vellumar
