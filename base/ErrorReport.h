#pragma once

#include <string>
#include <string_view>

#include "base/MessageBox.h"
#include "base/RuntimeError.h"

namespace vellumar {

// Where a report says an error happened: "in Vellumar2021/08/31.Form1." followed
// by the handler's name and a blank.
std::string Form1Location(std::string_view handler);
// The folder walk reports under its own module's location.
inline constexpr std::string_view kFolderWalkLocation =
    "in QuenbyTitle2021/08/31.AddFolder.GetSubDirectories2016 ";

inline constexpr std::string_view kErrorReportTitle = "Application Error";

// The report's text: the description, CR LF, the location, "at line " and the
// line number, two CRs, and the request to mail a screenshot to `address`.
std::string ErrorReportText(std::string_view description, std::string_view location, int line,
                            std::string_view address);

// Shows the error report (warning icon, OK, "Application Error") for `error`,
// raised at statement `line` of the handler named by `location`.
void ShowErrorReport(IMessageBox& box, const RuntimeError& error, std::string_view location,
                     int line);

}  // namespace vellumar
