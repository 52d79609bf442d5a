#include "app/PointerFile.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPixmap>

namespace vellumar {

namespace {

int Word(const QByteArray& bytes, int offset) {
    return static_cast<unsigned char>(bytes[offset]) |
           (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

}  // namespace

std::optional<QCursor> LoadPointerFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(1 << 20);
    // Header: reserved 0, type (1 icon, 2 pointer), count; then the first
    // entry, whose two words at offset 10 hold a pointer's hot spot.
    constexpr int kHeaderAndEntry = 6 + 16;
    if (bytes.size() < kHeaderAndEntry || Word(bytes, 0) != 0 || Word(bytes, 4) < 1) {
        return std::nullopt;
    }
    const int type = Word(bytes, 2);
    if (type != 1 && type != 2) {
        return std::nullopt;
    }
    // Qt's reader knows icons; a pointer file differs in its type word and in
    // the entry's hot spot, which stands where an icon keeps planes and depth
    // (0 there means "see the image").
    QByteArray asIcon = bytes;
    asIcon[2] = 1;
    for (int i = 10; i < 14; ++i) {
        asIcon[i] = 0;
    }
    const QImage image = QImage::fromData(asIcon, "ICO");
    if (image.isNull()) {
        return std::nullopt;
    }
    int hotX = image.width() / 2;
    int hotY = image.height() / 2;
    if (type == 2) {
        hotX = std::min(Word(bytes, 10), image.width() - 1);
        hotY = std::min(Word(bytes, 12), image.height() - 1);
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

}  // namespace vellumar
