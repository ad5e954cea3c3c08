#pragma once
// A page of the component editor: it edits one stroke pattern, shared with
// whoever handed it in, and announces each change with dataChanged().

#include <norvia/style/StrokePattern.h>

#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(norvia::StrokePattern::PatternTypes)

class PatternWidgetBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    std::shared_ptr<norvia::StrokePattern> pattern() const { return m_pattern; }
    // Only called with a pattern; the page then fills its controls from it.
    void setPattern(std::shared_ptr<norvia::StrokePattern> pattern);

signals:
    void dataChanged();

protected:
    virtual void updateFromPattern() = 0;

private:
    std::shared_ptr<norvia::StrokePattern> m_pattern;
};

// The page of a pattern type: the line page for the line type (16), the
// marker page for the marker family (8); null for anything else.
PatternWidgetBase *createPatternWidget(QWidget *parent, int type);

// The meta type of pattern types in item data, registered once.
void registerPatternTypeMetaType();
