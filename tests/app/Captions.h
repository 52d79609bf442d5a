#pragma once

// What a user must be able to read on the window: every caption, where it is
// drawn and the room it has. Measured with the style's own geometry, not with
// Form1's, so a caption Form1 believes fits but the style cuts is caught.
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace vellumar::test {

struct Caption {
    std::string name;  // the control's object name
    QString text;
    QWidget* widget = nullptr;
    QRect room;  // where the style lets the text go, in the widget
    QRect area;  // where the text is drawn, in the widget
};

inline QSize TextSize(const QWidget* widget, const QString& text) {
    return QFontMetrics(widget->font()).size(Qt::TextShowMnemonic, text);
}

inline std::vector<Caption> Captions(QWidget& form) {
    std::vector<Caption> captions;
    const auto add = [&](QWidget* widget, const QString& text, QRect room, Qt::Alignment align) {
        const QRect area = QStyle::alignedRect(widget->layoutDirection(), align,
                                               TextSize(widget, text).boundedTo(room.size()), room);
        captions.push_back({widget->objectName().toStdString(), text, widget, room, area});
    };
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->autoDefault()) {
            option.features |= QStyleOptionButton::AutoDefaultButton;
        }
        add(button, button->text(),
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
            Qt::AlignCenter);
    }
    for (QRadioButton* radio : form.findChildren<QRadioButton*>()) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        add(radio, radio->text(),
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio),
            Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (QGroupBox* box : form.findChildren<QGroupBox*>()) {
        if (box->title().isEmpty()) {
            continue;
        }
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The label is as wide as its text; what limits it is the frame.
        add(box, box->title(), label.intersected(box->rect()), Qt::AlignCenter);
    }
    for (QProgressBar* bar : form.findChildren<QProgressBar*>()) {
        add(bar, bar->text(), bar->rect().adjusted(2, 2, -2, -2), Qt::AlignCenter);
    }
    for (QTreeWidget* list : form.findChildren<QTreeWidget*>()) {
        QHeaderView* header = list->header();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                            header->height());
        add(header, list->headerItem()->text(0), section.adjusted(margin, 1, -margin, -1),
            Qt::AlignLeft | Qt::AlignVCenter);
    }
    return captions;
}

// True when the whole text fits its room: nothing is cut or elided.
inline bool Fits(const Caption& caption) {
    const QSize text = TextSize(caption.widget, caption.text);
    return text.width() <= caption.room.width() && text.height() <= caption.room.height() &&
           caption.widget->rect().contains(caption.room);
}

// WCAG relative luminance and contrast ratio.
inline double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

inline double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a caption as drawn in `picture` (a grab of `form`): the
// commonest colour of its area is the background, the pixel that stands out
// most from it is the text. Text drawn in the background colour gives 1.
inline double DrawnContrast(const Caption& caption, QWidget& form, const QImage& picture) {
    const QRect area(caption.widget->mapTo(&form, caption.area.topLeft()), caption.area.size());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000u];
        }
    }
    if (counts.empty()) {
        return 1;
    }
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double best = 1;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, Contrast(colour, background));
    }
    return best;
}

}  // namespace vellumar::test
