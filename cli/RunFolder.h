#pragma once

#include <string>

namespace vellumar::cli {

// A private folder for one run of the command line, made below the folder
// that would hold the converter in the temporary folder `temp` (TempFolder's
// rules decide where that is). The run's deployment, converters and clean-up
// stay inside it, so that several runs at once (the window, other command
// lines, parallel jobs) never unpack into or delete each other's converter.
// Removed with everything in it when the object goes.
class RunFolder final {
  public:
    // Raises the run-time error when the folder cannot be made.
    explicit RunFolder(const std::string& temp);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& Path() const { return m_path; }

  private:
    std::string m_temp;
    std::string m_home;
    std::string m_path;
};

}  // namespace vellumar::cli
