#pragma once

#include <QProgressBar>
#include <QString>

#include "base/ProgressDisplay.h"

namespace vellumar {

// ProgressBar1: shows values 0 to 100 (anything above 100 as full, below 0 as
// empty) and a text on the bar, taken literally ("%" is no placeholder). A
// text too long for the bar is shortened in its middle (a long book name),
// so that its start and its end ("3 of 25", the waiting count) stay in sight.
class ProgressBar final : public QProgressBar, public IProgressDisplay {
  public:
    explicit ProgressBar(QWidget* parent = nullptr);

    std::string Text() const override { return m_text.toStdString(); }
    void SetText(const std::string& text) override;
    double Value() const override { return m_value; }
    void SetValue(double value) override;

    // The text as drawn: Text(), shortened to fit.
    QString text() const override;

  private:
    QString m_text;
    double m_value = 0;
};

}  // namespace vellumar
