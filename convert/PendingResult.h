#pragma once

#include <string>

#include "base/UniqueFd.h"

namespace vellumar {

// A result under construction. The converter writes to a fresh hidden name in
// the result's own folder (".NAME.XXXXXX.part.lit": the converter chooses its
// output format by the last extension, so it stays ".lit"); only a complete
// result is renamed over the final name, in one step, so an earlier result
// stays whole until its replacement is. Whatever is not put in place is
// removed when the object goes. The temporary file is locked (flock) while
// its object lives, so that one left by a run that was killed is told apart
// from one in use: the next result of the same name removes it.
class PendingResult final {
  public:
    // Removes the unlocked temporary files of `output` that killed runs left,
    // then reserves a temporary name (an empty file, created exclusively)
    // beside `output`. Raises the run-time error of the failure when the
    // folder cannot take it.
    explicit PendingResult(std::string output);
    ~PendingResult();
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;

    const std::string& Output() const { return m_output; }
    // The name the converter is given instead of Output().
    const std::string& TempPath() const { return m_temp; }

    // `text` (what the converter printed) with the temporary name replaced by
    // Output(): that is the name the user knows, and the only one left after.
    std::string InFinalName(std::string text) const;

    // True when the temporary file is a regular file with something in it.
    bool HasContent() const;

    // Puts the temporary file in place of Output(), replacing an earlier file
    // of that name. Returns "" when done, otherwise why not; the temporary
    // file is gone either way.
    std::string Commit();

    // Removes the temporary file (done anyway when the object goes).
    void Discard();

  private:
    std::string m_output;
    std::string m_temp;
    UniqueFd m_lock;
};

// The temporary name PendingResult uses for `output` with the random part
// `unique`; within the file system's 255 bytes a name, cutting the name's
// stem (at a character's start) when it must.
std::string PendingResultName(const std::string& output, const std::string& unique);

// True when the file name `name` is one PendingResultName gives for `output`.
bool IsPendingResultName(const std::string& output, const std::string& name);

}  // namespace vellumar
