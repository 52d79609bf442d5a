// Vellumar's window program: answers --help and --version on the terminal,
// hands the files named on the command line to the window already open for
// this user and display when there is one, and otherwise builds the Qt
// adapters, hands them to Form1, runs Form_Load, shows the window, puts the
// files into its list and listens for later starts.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <iostream>
#include <string>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "app/QtMessageBox.h"
#include "app/SingleInstance.h"
#include "base/BuildSettings.h"
#include "files/ProgramFolder.h"
#include "settings/QtSettingsStore.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    using vellumar::CommandLine::Parsed;
    const std::string program =
        argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString() : "vellumar";

    // Before QApplication, which needs a display.
    const Parsed asked = vellumar::CommandLine::Parse(Arguments(argc, argv), "");
    if (asked.action == Parsed::Action::kHelp || asked.action == Parsed::Action::kVersion) {
        std::cout << (asked.action == Parsed::Action::kHelp
                          ? vellumar::CommandLine::HelpText(program)
                          : vellumar::CommandLine::VersionText(program))
                  << std::flush;
        return std::cout ? 0 : 1;
    }

    QApplication app(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Vellumar"));
    QApplication::setDesktopFileName(QStringLiteral("example.vellumar.Vellumar"));

    const Parsed parsed =
        vellumar::CommandLine::Parse(Arguments(argc, argv), QDir::currentPath().toStdString());
    if (parsed.action == Parsed::Action::kUsageError) {
        std::cerr << program << ": " << parsed.error << "\nTry '" << program
                  << " --help' for more information.\n";
        return 2;
    }

    vellumar::SingleInstance instance(vellumar::InstanceSocketPath());
    if (instance.HandOff(parsed.paths)) {
        return 0;
    }

    vellumar::ApplicationTitle title("Vellumar");
    vellumar::QtMessageBox box(title);
    vellumar::QtDialogs dialogs(title);
    vellumar::QtSettingsStore settings;

    vellumar::Form1Services services{
        .box = box,
        .dialogs = dialogs,
        .settings = settings,
        .title = title,
        .programFolder = vellumar::CompanionFolder(),
        .homePage = vellumar::build::kHomePage,
    };
    vellumar::Form1 form(std::move(services));
    box.SetOwner(&form);
    dialogs.SetOwner(&form);

    form.Form_Load();
    form.show();
    if (!parsed.paths.empty()) {
        form.ListView1_OLEDragDrop(parsed.paths);
    }
    instance.Listen(
        [&form](const std::vector<std::string>& paths) { form.AddFromAnotherStart(paths); });
    return QApplication::exec();
}
