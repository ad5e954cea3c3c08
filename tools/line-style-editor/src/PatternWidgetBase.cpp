/*
 * Hands a pattern to an editor page and creates the page for a type; the pattern is stored before
 * updateFromPattern runs, because a page may read it back through pattern().
 */
#include "PatternWidgetBase.h"

#include "LinePatternWidget.h"
#include "StrokeMarkerWidget.h"

void PatternWidgetBase::setPattern(std::shared_ptr<norvia::StrokePattern> pattern)
{
    m_pattern = std::move(pattern);
    updateFromPattern();
}

PatternWidgetBase *createPatternWidget(QWidget *parent, int type)
{
    // Bits are tested, so a combined type that includes the line bit gets the line page.
    if (type & norvia::StrokePattern::LineType)
        return new LinePatternWidget(parent);
    if (type & norvia::StrokePattern::MarkerType)
        return new StrokeMarkerWidget(parent);
    return nullptr;
}

void registerPatternTypeMetaType()
{
    static const int id =
        qRegisterMetaType<norvia::StrokePattern::PatternTypes>("norvia::StrokePattern::PatternTypes");
    Q_UNUSED(id)
}
