/*
 * Keeps the caller's text and exact value, and draws them adjusted: the value clamped and rounded,
 * the text shortened to the bar's current width.
 */
#include "app/ProgressBar.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace vellumar {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::SetText(const std::string& text) {
    m_text = QString::fromStdString(text);
    update();
}

QString ProgressBar::text() const {
    // A little room is the frame's and the chunk's edge.
    const int room = std::max(0, width() - 12);
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, room);
}

void ProgressBar::SetValue(double value) {
    m_value = value;
    // NaN shows as 0 and 150 as 100, and 99.5 rounds to 100; Value() still returns the value as it
    // was given.
    const double shown = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    setValue(static_cast<int>(std::lround(shown)));
}

}  // namespace vellumar
