#pragma once

#include <string>

#include "base/UniqueFd.h"
#include "convert/TempFolder.h"

namespace vellumar {

// The private folder of one conversion run ("vellumar-run-XXXXXX", mode
// 0700), below a base that TempFolder::ChooseBase picked. The run's archive
// copy, its converter and the converters' own temporary files stay inside, so
// that several runs at once (two windows, the window and the command line,
// parallel command lines) never unpack into or delete each other's converter.
//
// The run holds a lock on its folder for as long as it lives, and so do the
// converters it starts (they inherit it). A folder whose lock nobody holds
// belongs to a run that was killed before it could clean up; the next run
// below the same base removes it.
class RunFolder final {
  public:
    // Removes the abandoned run folders below `base`, then makes and locks
    // this run's. Raises the file error when it cannot be made.
    explicit RunFolder(TempFolder::Base base);
    // Removes the folder with everything in it, and the base too when that is
    // a private folder of ours that nothing else uses any more.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& Path() const { return m_path; }
    const TempFolder::Base& Base() const { return m_base; }

  private:
    TempFolder::Base m_base;
    std::string m_path;
    UniqueFd m_lock;
};

// Removes every run folder below `base` that no process holds; returns how
// many went.
int RemoveAbandonedRuns(const std::string& base);

}  // namespace vellumar
