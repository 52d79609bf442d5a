#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Vellumar");
    window.setWindowTitle("Vellumar");
    window.show();
    return app.exec();
}
