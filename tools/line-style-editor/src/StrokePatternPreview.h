#pragma once
// The wavy sample of the component being edited.

#include <norvia/style/StrokePattern.h>

#include <QFrame>

#include <memory>

class StrokePatternPreview : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    // The caller repaints.
    void setPattern(std::shared_ptr<norvia::StrokePattern> pattern) { m_pattern = std::move(pattern); }
    std::shared_ptr<norvia::StrokePattern> pattern() const { return m_pattern; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<norvia::StrokePattern> m_pattern;
};
