// vellumar-unzip [-l] [-o] [-q] ARCHIVE [TARGET]
//
// Lists (-l) or extracts an archive through the program's unzipper, with folder
// names. Prints every progress message and the result; exits 0 only when the
// result is 0. -o replaces existing files, -q prints warnings and errors only.
#include "base/RuntimeError.h"
#include "unzip/cUnzip.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Exit code 2 marks a usage error, distinct from 1 for a failed run.
int Usage() {
    std::fprintf(stderr, "usage: vellumar-unzip [-l] [-o] [-q] ARCHIVE [TARGET]\n");
    return 2;
}

// "YYYY-MM-DD HH:MM" of an OLE Automation date.
std::string DateText(double date) {
    // Splits the date into whole days and the rounded minutes of the fraction: 36526.5 gives day
    // 36526 and 720 minutes.
    const double day = std::floor(date);
    const int minutes = static_cast<int>(std::lround((date - day) * 1440.0));
    // Subtracting 25569 moves day 0 from 1899-12-30 to 1970-01-01, and years are then counted from
    // March so the leap day falls last. Tracing 36526 gives era 4, doe 146037, yoe 399, doy 306
    // and mp 10, hence month 1, day 1, year 2000: "2000-01-01 12:00".
    const long z = static_cast<long>(day) - 25569 + 719468;  // days since 0000-03-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02d:%02d", y, m, d, minutes / 60,
                  minutes % 60);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    bool overwrite = false;
    bool quiet = false;
    int i = 1;
    // Options end at the first argument that does not start with "-", or that is "-" alone, so "-"
    // can name the archive. Any other option prints the usage text.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        if (std::strcmp(argv[i], "-l") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "-o") == 0) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "-q") == 0) {
            quiet = true;
        } else {
            return Usage();
        }
    }
    // Exactly one archive and at most one target must remain.
    if (argc - i < 1 || argc - i > 2) {
        return Usage();
    }
    try {
        vellumar::cUnzip unzipper;
        unzipper.ZipFile(argv[i]);
        unzipper.OnProgress = [](std::int32_t, const std::string& message) {
            std::printf("%s\n", message.c_str());
        };
        if (list) {
            unzipper.Directory();
            // Entries are numbered from 1 to FileCount.
            for (std::int32_t n = 1; n <= unzipper.FileCount(); ++n) {
                std::string path = unzipper.FileDirectory(n);
                // FileDirectory holds "\" separators, which are turned into "/" for output. A
                // slash before the name is added only when there is a folder.
                for (char& c : path) {
                    c = c == '\\' ? '/' : c;
                }
                path += (path.empty() ? "" : "/") + unzipper.Filename(n);
                // Fields: path, size, packed size, method, date, and CRC as eight hex digits.
                std::printf("%s  %d  %d  %s  %s  %08x\n", path.c_str(), unzipper.FileSize(n),
                            unzipper.FilePackedSize(n), unzipper.FileCompressionMethod(n).c_str(),
                            DateText(unzipper.FileDate(n)).c_str(), unzipper.FileCRC(n));
            }
        } else {
            unzipper.UseFolderNames(true);
            unzipper.OverwriteExisting(overwrite);
            // -q selects message level 1; otherwise the level is 0.
            unzipper.MessageLevel(quiet ? 1 : 0);
            unzipper.UnzipFolder(argc - i == 2 ? argv[i + 1] : "");
            unzipper.Unzip();
        }
        std::printf("result: %d\n", unzipper.LastResult());
        // Exits with 0 only for library result 0, and with 1 for any other result or a raised
        // error.
        return unzipper.LastResult() == 0 ? 0 : 1;
    } catch (const vellumar::RuntimeError& error) {
        std::fprintf(stderr, "error %d: %s (%s)\n", error.Number(), error.Description().c_str(),
                     error.Source().c_str());
        return 1;
    }
}
