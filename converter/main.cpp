// ebook-convert: our EPUB -> LIT converter, started once per book by the
// conversion run.
//   ebook-convert BOOK.epub BOOK.lit [--engine native|calibre|auto]
// Without --engine, the engine comes from VELLUMAR_ENGINE (vellumar-cli sets it
// only for its own --engine). auto: books we decline go to calibre's ebook-convert when it is
// installed; native: never; calibre: every book goes straight to calibre.
// Exit 0 when the LIT file is complete; otherwise non-zero, and the last line
// on stderr says why.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "base/ConverterEnvironment.h"
#include "converter/CalibreHandOff.h"
#include "converter/CalibreLocator.h"
#include "converter/ConverterEngine.h"
#include "converter/HeapSetup.h"
#include "converter/SmallBlocks.h"
#include "epub/EpubReader.h"
#include "epub/OutsideReferences.h"
#include "lit/LitWriter.h"

namespace {

using vellumar::epub::Problem;

constexpr const char* kVersion = "1.0.0";
// Set for calibre's process, so that a copy of this program found on PATH in
// calibre's place does not hand the book on again.
constexpr const char* kHandedOnVariable = "VELLUMAR_HANDED_ON";

std::string UsageText() {
    using namespace vellumar::converter;
    return "usage: ebook-convert BOOK.epub BOOK.lit [--engine ENGINE]\n"
           "\n"
           "Converts an EPUB book into a Microsoft LIT file. The books this converter\n"
           "declines are handed to calibre's ebook-convert when it is installed:\n" +
           WrapWords(kDeclinedBooks, "  ", 78) +
           "\n"
           "  --engine ENGINE   which converter converts (default: the " +
           std::string(kEngineVariable) + "\n" + "                    environment variable, else " +
           std::string(kDefaultEngine) + "):\n" + EngineLines("                      ", 9) +
           "  --help            this text\n"
           "  --version         the version\n";
}

enum class Engine { Auto, Native, Calibre };

// Messages quote the book (names, paths), which a hostile one can make huge.
constexpr std::size_t kMaxMessage = 1000;

int Fail(const std::string& message, int code = 1) {
    std::cerr << "ebook-convert: " << vellumar::epub::Excerpt(message, kMaxMessage) << '\n';
    return code;
}

// Why an allocation failed: the address-space limit our caller set for one
// book, when there is one.
std::string OutOfMemory() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return "the book needed more than " + std::to_string(limit.rlim_cur >> 20) +
               " MB of memory";
    }
    return "the book needs more memory than there is";
}

// A book goes to calibre only when nothing in it names a file outside it:
// calibre loads what a book names, and would put a picture from the user's
// disk into the LIT file.
std::optional<std::string> WhyNotHandedOn(const std::string& input) {
    using vellumar::epub::OutsideCheck;
    const OutsideCheck check = vellumar::epub::CheckReferencesStayInside(input);
    switch (check.verdict) {
        case OutsideCheck::Verdict::Inside:
            return std::nullopt;
        case OutsideCheck::Verdict::Leaves:
            return "not handed to calibre, because the book names something outside itself (" +
                   check.why + ")";
        case OutsideCheck::Verdict::Unknown:
            break;
    }
    return "not handed to calibre, because the book could not be checked for references "
           "outside itself (" +
           check.why + ")";
}

std::string SelfPath(const char* argv0) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(argv0);
}

// Runs calibre's converter on the book with the same arguments. When it fails
// too, the last line gives our reason first and calibre's after it.
// `calibreConverts`: whether calibre would convert a book declined for this
// reason, which the message without calibre may then say.
int HandToCalibre(char** argv, const std::string& why, bool calibreConverts) {
    if (std::getenv(kHandedOnVariable) != nullptr) {
        return Fail(why + "; calibre's ebook-convert is not installed");
    }
    const char* path = std::getenv("PATH");
    auto calibre =
        vellumar::converter::FindCalibreConverter(path != nullptr ? path : "", SelfPath(argv[0]));
    if (!calibre) {
        return Fail(
            why + (calibreConverts
                       ? "; calibre's ebook-convert, which would convert it, is not installed"
                       : "; calibre's ebook-convert is not installed"),
            127);
    }
    std::cout << "ebook-convert: " << vellumar::epub::Excerpt(why, kMaxMessage)
              << "; handing the book to calibre (" << *calibre << ")" << std::endl;
    ::setenv(kHandedOnVariable, "1", 1);
    auto outcome = vellumar::converter::RunCalibre(*calibre, argv);
    if (!outcome) {
        return Fail(why +
                    "; calibre's ebook-convert could not be started: " + outcome.Error().reason);
    }
    if (outcome->exitCode == 0) {
        return 0;
    }
    const std::string calibreSays = outcome->lastLine.empty()
                                        ? "exit status " + std::to_string(outcome->exitCode)
                                        : outcome->lastLine;
    return Fail(why + "; calibre could not convert it either: " + calibreSays, outcome->exitCode);
}

}  // namespace

int Convert(int argc, char** argv) {
    std::vector<std::string> positional;
    bool otherOptions = false;
    const char* engineText = std::getenv("VELLUMAR_ENGINE");
    std::string engineArg = engineText != nullptr ? engineText : "auto";
    // calibre's own arguments, without ours, for handing the book on.
    std::vector<char*> forwarded = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << UsageText();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "ebook-convert (Vellumar) " << kVersion << '\n';
            return 0;
        }
        if (arg == "--engine" && i + 1 < argc) {
            engineArg = argv[++i];
            continue;
        }
        if (arg.starts_with("--engine=")) {
            engineArg = arg.substr(9);
            continue;
        }
        forwarded.push_back(argv[i]);
        if (arg.starts_with("-") && arg.size() > 1) {
            otherOptions = true;
        } else {
            positional.push_back(arg);
        }
    }
    forwarded.push_back(nullptr);

    Engine engine = Engine::Auto;
    if (engineArg == "native") {
        engine = Engine::Native;
    } else if (engineArg == "calibre") {
        engine = Engine::Calibre;
    } else if (engineArg != "auto" && !engineArg.empty()) {
        std::cerr << UsageText();
        return Fail("unknown engine \"" + engineArg + "\" (native, calibre or auto)", 2);
    }
    if (positional.size() != 2) {
        std::cerr << UsageText();
        return Fail("expected a book and an output file", 2);
    }
    const std::string& input = positional[0];
    const std::string& output = positional[1];

    auto handOn = [&](const std::string& why, bool calibreConverts) {
        if (auto refused = WhyNotHandedOn(input)) {
            return Fail(why + "; " + *refused);
        }
        return HandToCalibre(forwarded.data(), why, calibreConverts);
    };
    auto decline = [&](const std::string& why, bool calibreConverts = true) {
        if (engine == Engine::Native) {
            return Fail(why);
        }
        return handOn(why, calibreConverts);
    };
    if (engine == Engine::Calibre) {
        return handOn("the calibre engine is chosen", true);
    }
    if (otherOptions) {
        return decline("options other than --engine are calibre's");
    }
    if (!vellumar::ascii::EndsWithNoCase(output, ".lit")) {
        return decline("this converter writes only LIT files");
    }

    // Each page is written as it is read, so that its tree is freed before the
    // next page is parsed.
    vellumar::lit::LitWriter writer;
    auto read = vellumar::epub::ReadEpub(
        input, {},
        [&writer](const vellumar::book::Page& page, const vellumar::book::ManifestIds& ids) {
            writer.AddPage(page, ids);
            // The next page's trees and the compressor's windows come from there.
            vellumar::converter::KeepHeapAhead();
        });
    if (const auto* problem = std::get_if<Problem>(&read)) {
        const std::string why = input + ": " + problem->message;
        // A book built to harm its reader goes to no one, and one that needs
        // more than a book may have would cost calibre as much.
        if (problem->kind == Problem::Kind::Unsafe) {
            return Fail(why);
        }
        if (problem->kind == Problem::Kind::OutOfMemory) {
            return Fail(input + ": " + OutOfMemory());
        }
        // calibre converts what we leave out, but not a damaged or protected
        // book, nor a file that is no EPUB: it may try, and says why not.
        return decline(why, problem->kind == Problem::Kind::Declined);
    }
    // The pages are read: what follows makes few small blocks, and the file
    // being put together can use the room of those the cache keeps.
    vellumar::converter::ReleaseSmallBlocks();
    auto& book = std::get<vellumar::book::Book>(read);
    // A front end's private temporary name is written as it is; used on its
    // own, the converter puts the file in place itself.
    const bool inPlace = std::getenv(vellumar::converterenv::kPrivateOutput) != nullptr;
    const auto saved = inPlace ? vellumar::lit::SaveLitFileInPlace(writer, std::move(book), output)
                               : vellumar::lit::SaveLitFile(writer, std::move(book), output);
    if (!saved) {
        return Fail(output + ": " + saved.Error().reason);
    }
    std::cout << "Output saved to " << output << '\n';
    return 0;
}

int main(int argc, char** argv) {
    vellumar::converter::PrepareHeapForOneRun();
    vellumar::converter::CacheSmallBlocksOfXml();
    try {
        return Convert(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory());
    } catch (const std::exception& error) {
        return Fail(std::string("unexpected failure: ") + error.what());
    }
}
