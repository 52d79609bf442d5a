#pragma once

#include <QProgressBar>
#include <QString>

#include "base/ProgressDisplay.h"

namespace vellumar {

// ProgressBar1: shows values 0 to 100 (anything above 100 as full, below 0 as
// empty) and a text on the bar, taken literally ("%" is no placeholder).
class ProgressBar final : public QProgressBar, public IProgressDisplay {
  public:
    explicit ProgressBar(QWidget* parent = nullptr);

    std::string Text() const override { return m_text.toStdString(); }
    void SetText(const std::string& text) override;
    double Value() const override { return m_value; }
    void SetValue(double value) override;

    QString text() const override { return m_text; }

  private:
    QString m_text;
    double m_value = 0;
};

}  // namespace vellumar
