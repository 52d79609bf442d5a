// Saves a picture of the main window after a finished batch: the real Form1
// with the program's own adapters and converter, on the display Qt is given.
// The list holds the sample books, copied into "Books" in the home folder,
// and one file there that is no book at all; the batch converts them into
// "LIT" in the home folder, the closing report is pictured too (OUT with
// "-report" before ".png"), and the picture shows the failed row selected.
//
//   vellumar_screenshot PROGRAM_FOLDER OUT.png
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <iostream>

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "app/QtMessageBox.h"
#include "app/ReportDialog.h"
#include "settings/QtSettingsStore.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vellumar_screenshot PROGRAM_FOLDER OUT.png\n";
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QDir home = QDir::home();
    const std::string books = home.filePath(QStringLiteral("Books")).toStdString();
    const std::string results = home.filePath(QStringLiteral("LIT")).toStdString();
    QDir().mkpath(QString::fromStdString(books));
    QDir().mkpath(QString::fromStdString(results));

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

    // The samples, and a damaged download between them.
    std::vector<std::string> rows;
    const QDir samples(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Samples"));
    for (const QString& name : samples.entryList({QStringLiteral("*.epub")}, QDir::Files)) {
        const std::string copy = books + "/" + name.toStdString();
        QFile::copy(samples.filePath(name), QString::fromStdString(copy));
        rows.push_back(copy);
    }
    const std::string broken = books + "/Moby Dick (incomplete download).epub";
    std::ofstream(broken) << "PK\x03\x04 cut short";
    rows.insert(rows.begin() + 1, broken);
    form.ListView1_OLEDragDrop(rows);
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(results));

    int status = 1;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<vellumar::ReportDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            report.stop();
            QTimer::singleShot(500, [&, dialog] {
                QString reportFile = out;
                reportFile.replace(QStringLiteral(".png"), QStringLiteral("-report.png"));
                dialog->grab().save(reportFile);
                dialog->accept();
            });
        }
    });
    QTimer::singleShot(1000, [&] {
        report.start(50);
        form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
        form.ListView1().Select(2);
        QTimer::singleShot(800, [&] {
            status = form.grab().save(out) ? 0 : 1;
            QApplication::quit();
        });
    });
    QApplication::exec();
    return status;
}
