// Vellumar's window program: builds the Qt adapters, hands them to Form1,
// runs Form_Load and shows the window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "app/QtMessageBox.h"
#include "base/BuildSettings.h"
#include "settings/QtSettingsStore.h"

namespace {

// The folder of the real program file (links resolved), without a trailing
// separator: the pointer files, the skin and the samples stand beside it.
std::string ProgramFolder() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QFileInfo(program).absolutePath().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumar"));

    vellumar::ApplicationTitle title("Vellumar");
    vellumar::QtMessageBox box(title);
    vellumar::QtDialogs dialogs(title);
    vellumar::QtSettingsStore settings;

    vellumar::Form1Services services{
        .box = box,
        .dialogs = dialogs,
        .settings = settings,
        .title = title,
        .programFolder = ProgramFolder(),
        .homePage = vellumar::build::kHomePage,
    };
    vellumar::Form1 form(std::move(services));
    box.SetOwner(&form);
    dialogs.SetOwner(&form);

    form.Form_Load();
    form.show();
    return QApplication::exec();
}
