#pragma once

#include <string>

namespace vellumar {

// A progress bar with a text shown on it: the window's ProgressBar1, or a
// recording fake in tests. SetValue accepts any value, also above 100 (the
// last file's share can reach past the end); the display shows what it can.
class IProgressDisplay {
  public:
    virtual ~IProgressDisplay() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual double Value() const = 0;
    virtual void SetValue(double value) = 0;
};

}  // namespace vellumar
