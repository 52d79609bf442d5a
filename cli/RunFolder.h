#pragma once

#include <optional>
#include <string>

namespace vellumar::cli {

// A private folder for one run of the command line, made below the folder
// that holds the converter (TempFolder's rules decide where that is), and
// named as the temporary folder ("TEMP") while the object lives. Deployment,
// converters and clean-up of this run then stay inside it, so that several
// runs at once (the window, other command lines, parallel jobs) never unpack
// into or delete each other's converter. Removed with everything in it when
// the object goes; "TEMP" gets its old value back.
class RunFolder final {
  public:
    // Raises the run-time error when the folder cannot be made.
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    std::string m_home;
    std::optional<std::string> m_oldTemp;
};

}  // namespace vellumar::cli
