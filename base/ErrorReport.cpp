/*
 * Builds and shows the error report of guarded handlers. A location names the handler, the text
 * joins the description, location and line with CR LF and two CRs, and the report shows as a
 * warning box with OK titled "Application Error".
 */
#include "base/ErrorReport.h"

#include "base/BuildSettings.h"

namespace vellumar {

std::string Form1Location(std::string_view handler) {
    std::string location = "in Vellumar2021/08/31.Form1.";
    location += handler;
    location += ' ';
    return location;
}

std::string ErrorReportText(std::string_view description, std::string_view location, int line,
                            std::string_view address) {
    std::string text(description);
    text += "\r\n";
    text += location;
    text += "at line ";
    text += std::to_string(line);
    text += "\r\r";
    text += "Please email screenshot of this message to ";
    text += address;
    return text;
}

void ShowErrorReport(IMessageBox& box, const RuntimeError& error, std::string_view location,
                     int line) {
    box.Show(
        MessageRequest{ErrorReportText(error.Description(), location, line, build::kSupportAddress),
                       std::string(kErrorReportTitle), MessageButtons::Ok, MessageIcon::Warning});
}

}  // namespace vellumar
