// Drives the converter deployment and the conversion run without a window and
// prints the wall time in seconds.
//   vellumar-bench-conversion deploy ARCHIVE
//       Deploys ARCHIVE (mapped from the file, statements 110 to 126) into
//       the temporary folder and leaves the converter folder there.
//   vellumar-bench-conversion batch ARCHIVE OUTPUT-FOLDER FILE...
//       A whole conversion run over the files with ARCHIVE as the converter.
// Any error report, or a closing message that names a file not converted,
// fails the program.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "base/EventPump.h"
#include "base/Guard.h"
#include "convert/ConversionRun.h"
#include "convert/Deployment.h"
#include "convert/TempFolder.h"
#include "files/ProgramFolder.h"
#include "tests/support/OneFolderView.h"

namespace {

using namespace vellumar;

class PrintingBox final : public IMessageBox {
  public:
    MessageResult Show(const MessageRequest& request) override {
        texts.push_back(request.text);
        if (request.title == kErrorReportTitle) {
            std::fprintf(stderr, "%s\n", request.text.c_str());
            ++reports;
        }
        return MessageResult::Ok;
    }
    std::vector<std::string> texts;
    int reports = 0;
};

// The archive file mapped into memory, as the program's own resource is:
// nothing is read before the deployment touches it.
class MappedFile final {
  public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* data = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const std::byte*>(data);
                m_size = std::size_t(st.st_size);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~MappedFile() {
        if (m_data != nullptr) {
            ::munmap(const_cast<std::byte*>(m_data), m_size);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const std::byte> Bytes() const { return {m_data, m_size}; }

  private:
    const std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (!(mode == "deploy" && argc == 3) && !(mode == "batch" && argc >= 5)) {
        std::fprintf(stderr, "usage: %s deploy ARCHIVE | batch ARCHIVE OUTPUT-FOLDER FILE...\n",
                     argv[0]);
        return 2;
    }
    const std::string archivePath = argv[2];
    std::unique_ptr<MappedFile> archive;
    auto loader = [&]() -> std::span<const std::byte> {
        archive = std::make_unique<MappedFile>(archivePath);
        return archive->Bytes();
    };
    PollEventPump pump;
    PrintingBox box;
    auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> took{};
    if (mode == "deploy") {
        Guard guard(box, Form1Location("PushButton2_Click"));
        Deployment deployment(loader,
                              {.temp = {}, .programFolder = ProgramFolder(), .cacheHome = {}});
        deployment.Deploy(guard, pump);
        took = std::chrono::steady_clock::now() - start;
        // The run's folder goes with the object; look before it does.
        if (::access(deployment.ConverterProgram().c_str(), X_OK) != 0 ||
            ::access(TempFolder::ArchiveCopy(deployment.RunFolderPath()).c_str(), F_OK) == 0) {
            std::fprintf(stderr, "deploy: the converter was not deployed\n");
            return 1;
        }
    } else {
        test::OneFolderView view(std::vector<std::string>(argv + 4, argv + argc), argv[3]);
        ConversionRun run(view, box, pump, loader, ProgramFolder());
        run.PushButton2_Click();
        // "Done." and how many were converted, and no failure among them.
        if (box.texts.empty() || box.texts.back().rfind("Done.", 0) != 0 ||
            box.texts.back().find("could not be converted") != std::string::npos) {
            std::fprintf(stderr, "%s\n",
                         box.texts.empty() ? "no message" : box.texts.back().c_str());
            return 1;
        }
    }
    if (mode != "deploy") {
        took = std::chrono::steady_clock::now() - start;
    }
    if (box.reports > 0) {
        return 1;
    }
    std::printf("%.6f\n", took.count());
    return 0;
}
