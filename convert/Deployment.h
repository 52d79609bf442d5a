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

    // Where the converter goes.
    struct Place {
        // The folder that holds the archive copy and the converter folder.
        // Empty: the temporary folder's rule, asked again at every statement
        // (the window's way, TempFolder::ConverterHome()).
        std::string home;
        // The folder entered before unpacking (statement 114); empty: the
        // current folder stays.
        std::string programFolder;
    };

    Deployment(ResourceLoader loader, Place place);
    ~Deployment();
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    // Statements 110 to 126 of the run: load the archive (110), write the copy
    // when it is missing (112), enter the program folder (114), unpack the copy
    // with a new unzipper (116 to 124), delete the copy (126). A statement that
    // raises is reported through `guard` and the next one runs.
    void Deploy(Guard& guard, IEventPump& pump);

    // Statement 160: deletes the converter folder (and, under the temporary
    // folder's rule, the private folder around it when that is empty).
    void Remove(Guard& guard, IEventPump& pump);

    // The converter program of this place (raises as TempFolder does).
    std::string ConverterProgram() const;

  private:
    cUnzip& Unzipper();
    std::string Home() const;

    ResourceLoader m_loader;
    Place m_place;
    std::span<const std::byte> m_bytes;
    std::unique_ptr<cUnzip> m_unzip;
};

}  // namespace vellumar
