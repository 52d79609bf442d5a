#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/Guard.h"

namespace vellumar {

class cUnzip;
class RunFolder;

// The converter's deployment for one conversion run: the run gets a private
// folder of its own (RunFolder) below a safe base (TempFolder), the archive
// from the program's resource is written there, unpacked into the converter
// folder, and the copy deleted; after the last file the run's folder goes
// again with everything in it. The loaded bytes, the unzipper and the run's
// folder live as long as the object, which lives for one run.
//
// A statement that fails is reported once, at its own line, and ends the
// deployment: the statements after it are skipped, and Failure() tells every
// file why it cannot be converted.
class Deployment final {
  public:
    // Gives the archive's bytes; they must stay valid while the object lives.
    using ResourceLoader = std::function<std::span<const std::byte>()>;

    struct Place {
        // The temporary folder the run's folder is made below. Empty: the
        // temporary folder's rule, asked when the folder is made (the window's
        // way, TempFolder::Path()).
        std::string temp;
        // The folder entered before unpacking (statement 114); empty: the
        // current folder stays.
        std::string programFolder;
        // The last resort for the run's folder; empty: TempFolder::CacheHome().
        std::string cacheHome;
    };

    Deployment(ResourceLoader loader, Place place);
    ~Deployment();
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    // Statements 110 to 126 of the run: load the archive (110), make the run's
    // folder and write the copy there (112), enter the program folder (114),
    // unpack the copy with a new unzipper (116 to 124; an extraction that
    // fails raises here, as a full disk when no space is left), delete the
    // copy (126). The first statement that raises is reported through `guard`
    // and ends the deployment.
    void Deploy(Guard& guard, IEventPump& pump);

    // Statement 160: deletes the run's folder with the converter in it.
    void Remove(Guard& guard, IEventPump& pump);

    // Why the converter is not there: "" once Deploy succeeded.
    const std::string& Failure() const { return m_failure; }

    // The converter program of this run; only builds the path ("" before the
    // run's folder is made).
    std::string ConverterProgram() const;

    // "NAME=value" entries for the converter's environment, so that its own
    // temporary files go into the run's folder and are removed with it, and
    // so that it writes the output name it is given (always a PendingResult's)
    // as it is, with no temporary name of its own.
    std::vector<std::string> ConverterEnvironment() const;

    // What the choice of the run's folder passed over, and why (see
    // TempFolder::Base), for the user to read once.
    std::vector<std::string> Notes() const;

    // The run's folder ("" before it is made).
    std::string RunFolderPath() const;

  private:
    cUnzip& Unzipper();
    // Runs deployment statement `line` unless an earlier one failed; a
    // failure is remembered for Failure() and reported through `guard`.
    void DeployStep(Guard& guard, int line, const std::function<void()>& statement);
    void MakeRunFolder();

    ResourceLoader m_loader;
    Place m_place;
    std::span<const std::byte> m_bytes;
    std::unique_ptr<cUnzip> m_unzip;
    std::unique_ptr<RunFolder> m_runFolder;
    std::string m_failure = "the converter was not deployed";
};

}  // namespace vellumar
