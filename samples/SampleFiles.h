#pragma once

#include <string>
#include <string_view>

#include "base/EventPump.h"
#include "base/MessageBox.h"
#include "filelist/ListControl.h"
#include "samples/FolderOpener.h"
#include "settings/SettingsStore.h"

namespace vellumar {

// The key of the sample record's cipher.
inline constexpr std::string_view kSampleCipherKey = "quillfen";
inline constexpr std::string_view kSampleQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// The reversible cipher of the sample record. Each 8-bit code of the text (its
// UTF-8 bytes) is shifted by the code of the key character in turn, wrapping
// within 1..255; the scrambled text holds each result as the character with
// that code (U+0001..U+00FF). For texts without NUL bytes, unscrambling the
// scrambled text with the same key gives it back. Both let `pump` run pending
// events once per character.
std::string ScrambleText(std::string_view text, std::string_view key, IEventPump& pump);
// A character above U+00FF, or a byte that is not UTF-8, counts as "?".
std::string UnscrambleText(std::string_view text, std::string_view key, IEventPump& pump);

// The sample files: the files that stood in "Samples" in the program folder at
// the first start are recorded in the settings store, and later added to the
// list on request.
class SampleFiles final {
  public:
    SampleFiles(std::string programFolder, ISettingsStore& settings, IMessageBox& box,
                IFolderOpener& opener, IEventPump& pump);

    // The program folder followed by "/Samples".
    std::string SampleFolder() const;

    // True when no sample record is stored yet (missing or empty).
    bool RecordMissing();

    // Records the full paths of the files in the sample folder, hidden ones
    // included, joined by "|", scrambled, under "Snapshot". An empty or
    // missing folder records the empty text. Raises when the store fails.
    void RecordSampleList();

    // Adds each recorded file that still exists and is not listed yet, in the
    // recorded order, then asks whether to open the sample folder (Yes / No,
    // application title) and opens it on Yes. Raises when the store fails.
    void LoadSampleFiles(IListControl& list);

  private:
    std::string m_programFolder;
    ISettingsStore& m_settings;
    IMessageBox& m_box;
    IFolderOpener& m_opener;
    IEventPump& m_pump;
};

}  // namespace vellumar
