#pragma once

#include <string>

namespace vellumar {

// Opens a folder in the desktop's file browser. The window uses the desktop
// services; tests record the request.
class IFolderOpener {
  public:
    virtual ~IFolderOpener() = default;
    // Asks the desktop to show `folder`; whether it could is not reported.
    virtual void OpenFolder(const std::string& folder) = 0;
};

}  // namespace vellumar
