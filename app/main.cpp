// Vellumar's window program: builds the Qt adapters, hands them to Form1,
// runs Form_Load and shows the window.
#include <QApplication>

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "app/QtMessageBox.h"
#include "base/BuildSettings.h"
#include "files/ProgramFolder.h"
#include "settings/QtSettingsStore.h"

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
        .programFolder = vellumar::ProgramFolder(),
        .homePage = vellumar::build::kHomePage,
    };
    vellumar::Form1 form(std::move(services));
    box.SetOwner(&form);
    dialogs.SetOwner(&form);

    form.Form_Load();
    form.show();
    return QApplication::exec();
}
