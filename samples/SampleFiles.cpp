/*
 * Records the full paths of the sample folder's files as one "|"-joined text, scrambled, under the
 * Snapshot setting, and later reads that record back, unscrambles it, splits it and adds each path
 * to a list. ScrambleText shifts each byte by the next key byte and writes the result as a one- or
 * two-byte UTF-8 character. UnscrambleText first turns those characters back into 8-bit codes
 * through CodesOf, then subtracts the same key bytes in the same order. The record holds text that
 * SampleFiles itself scrambled, so unscrambling must walk the key exactly as scrambling did.
 */
#include "samples/SampleFiles.h"

#include <utility>
#include <vector>

#include "base/Utf8.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "files/Main.h"
#include "settings/SettingKeys.h"

namespace vellumar {

namespace {

constexpr char kSeparator = Main::kNativeSeparator;
constexpr char kListSeparator = '|';

// Callers pass only codes 1..255, so this is a one- or two-byte UTF-8 encoding, for example 0xE9
// gives 0xC3 0xA9.
void AppendCode(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
}

// The 8-bit codes of a scrambled text: U+0001..U+00FF as their code, anything
// else as "?".
std::vector<unsigned> CodesOf(std::string_view text) {
    std::vector<unsigned> codes;
    codes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Character character = utf8::DecodeAt(text, i);
        if (character.valid && character.code < 0x100) {
            codes.push_back(static_cast<unsigned>(character.code));
            i += character.length;
            continue;
        }
        // Skip the whole sequence of a wider character, or one stray byte.
        const std::size_t length = utf8::ClaimedLength(static_cast<unsigned char>(text[i]));
        std::size_t k = 1;
        while (k < length && i + k < text.size() &&
               (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
            ++k;
        }
        codes.push_back('?');
        i += k;
    }
    return codes;
}

// An empty text gives no parts, while "a||b" gives an empty middle part; substr with npos takes
// the rest of the text.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

std::string ScrambleText(std::string_view text, std::string_view key, IEventPump& pump) {
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t position = 0;
    for (const char ch : text) {
        pump.DoEvents();
        const unsigned c = static_cast<unsigned char>(ch);
        // The key position advances once per byte and wraps at the key's length; an empty key
        // shifts by 0.
        const unsigned k = key.empty() ? 0 : static_cast<unsigned char>(key[position]);
        position = key.empty() ? 0 : (position + 1) % key.size();
        unsigned v = c + k;
        // Subtracting 255 keeps a sum of up to 510 within 1..255, for example 200 + 100 = 300
        // becomes 45.
        if (v > 255) {
            v -= 255;
        }
        AppendCode(out, v);
    }
    return out;
}

std::string UnscrambleText(std::string_view text, std::string_view key, IEventPump& pump) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (const unsigned c : CodesOf(text)) {
        pump.DoEvents();
        const int k = key.empty() ? 0 : static_cast<unsigned char>(key[position]);
        position = key.empty() ? 0 : (position + 1) % key.size();
        int v = int(c) - k;
        // Undoes the scramble wrap: 45 - 100 = -55, plus 255 gives 200 again.
        if (v < 1) {
            v += 255;
        }
        out += char(v);
    }
    return out;
}

SampleFiles::SampleFiles(std::string programFolder, ISettingsStore& settings, IMessageBox& box,
                         IFolderOpener& opener, IEventPump& pump)
    : m_programFolder(std::move(programFolder)),
      m_settings(settings),
      m_box(box),
      m_opener(opener),
      m_pump(pump) {}

std::string SampleFiles::SampleFolder() const {
    return m_programFolder + kSeparator + "Samples";
}

bool SampleFiles::RecordMissing() {
    return settings::Read(m_settings, settings::Key::Snapshot).empty();
}

void SampleFiles::RecordSampleList() {
    const std::string folder = SampleFolder();
    std::string plain;
    for (const std::string& name : AddFolder::ListFolderFiles(folder, "*.*")) {
        plain += folder + kSeparator + name + kListSeparator;
    }
    // Drops the last separator, so splitting the record gives no trailing empty path.
    if (!plain.empty()) {
        plain.pop_back();
    }
    settings::Write(m_settings, settings::Key::Snapshot,
                    ScrambleText(plain, kSampleCipherKey, m_pump));
}

void SampleFiles::LoadSampleFiles(IListControl& list) {
    // A missing record reads as the text of "false", which names no file.
    const std::string stored =
        settings::Read(m_settings, settings::Key::Snapshot, BooleanToText(false));
    const std::string plain = UnscrambleText(stored, kSampleCipherKey, m_pump);
    // An empty path from a doubled separator fails the existence check and is skipped.
    for (const std::string& path : Split(plain, kListSeparator)) {
        if (Main::FileExists(path) && !IsAlreadyListed(list, path)) {
            list.Add(path);
        }
    }
    // The question is asked after adding the files, even when none were added.
    const MessageResult answer = m_box.Show(
        MessageRequest{std::string(kSampleQuestion), {}, MessageButtons::YesNo, MessageIcon::None});
    if (answer == MessageResult::Yes) {
        m_opener.OpenFolder(SampleFolder() + kSeparator);
    }
}

}  // namespace vellumar
