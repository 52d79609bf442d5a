// Saves a picture of the main window as it looks at start: the real Form1 with
// the program's own adapters, after Form_Load, on the display Qt is given.
//
//   vellumar_screenshot OUT.png
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <iostream>

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "app/QtMessageBox.h"
#include "settings/QtSettingsStore.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vellumar_screenshot PROGRAM_FOLDER OUT.png\n";
        return 2;
    }
    QApplication app(argc, argv);
    vellumar::ApplicationTitle title("Vellumar");
    vellumar::QtMessageBox box(title);
    vellumar::QtDialogs dialogs(title);
    vellumar::QtSettingsStore settings;
    vellumar::Form1 form(vellumar::Form1Services{.box = box,
                                                 .dialogs = dialogs,
                                                 .settings = settings,
                                                 .title = title,
                                                 .programFolder = argv[1],
                                                 // Never the home page in a picture.
                                                 .random = [] { return 0.5; }});
    box.SetOwner(&form);
    dialogs.SetOwner(&form);
    form.Form_Load();
    form.show();
    int status = 1;
    QTimer::singleShot(1500, [&] {
        status = form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
