#include "epub/TextCase.h"

#include <QString>

namespace vellumar::epub {

std::string Transformed(std::string_view utf8, TextTransform transform, bool& afterLetter) {
    if (transform == TextTransform::None || utf8.empty()) {
        return std::string(utf8);
    }
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    switch (transform) {
        case TextTransform::Uppercase:
            text = text.toUpper();
            break;
        case TextTransform::Lowercase:
            text = text.toLower();
            break;
        case TextTransform::Capitalize:
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool letter =
                    text[i].isLetterOrNumber() || text[i] == u'\'' || text[i] == u'\u2019';
                if (letter && !afterLetter && text[i].isLower()) {
                    text[i] = text[i].toUpper();
                }
                afterLetter = letter;
            }
            break;
        case TextTransform::None:
            break;
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vellumar::epub
