#pragma once

namespace vellumar {

// The main window's mouse pointer: 0 default, 1 arrow, 11 busy (hourglass),
// 99 the custom pointer. The busy pointer doubles as the signal that long work
// (a conversion run, a folder scan) is in progress: while it is 11, removing
// rows and clearing the list do nothing.
class IWindowPointer {
  public:
    static constexpr int kDefault = 0;
    static constexpr int kArrow = 1;
    static constexpr int kBusy = 11;
    static constexpr int kCustom = 99;

    virtual ~IWindowPointer() = default;
    virtual int MousePointer() const = 0;
    virtual void SetMousePointer(int pointer) = 0;

    bool IsBusy() const { return MousePointer() == kBusy; }
};

}  // namespace vellumar
