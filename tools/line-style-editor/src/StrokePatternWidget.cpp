/*
 * Edits a pattern by switching between two pages, markers at index 0 and lines at index 1, with
 * the type box in the same order. m_current follows the page on top of the stack, and both
 * pattern() and the preview read from it. Each page holds its own pattern, so choosing another
 * type by hand brings up that page's pattern and converts nothing.
 */
#include "StrokePatternWidget.h"

#include "ui_StrokePatternWidget.h"

#include <QSignalBlocker>

using norvia::StrokePattern;

StrokePatternWidget::StrokePatternWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::StrokePatternWidget>())
{
    registerPatternTypeMetaType();
    m_ui->setupUi(this);
    m_pageOfType = {{StrokePattern::MarkerType, 0},
                    {StrokePattern::EndMarkerType, 0},
                    {StrokePattern::BeginMarkerType, 0},
                    {StrokePattern::ContinuousMarkerType, 0},
                    {StrokePattern::LineType, 1}};
    m_ui->stackedWidget->setCurrentIndex(0);

    // An index past the end appends, so the line page lands at 0 and moves to 1 once the marker
    // page is inserted before it. That is why widget(0) means the line page here and the marker
    // page further down.
    addPage(StrokePattern::LineType, 1);
    auto line = std::make_shared<StrokePattern>();
    line->setCurrentAttr(line->line);
    m_current = qobject_cast<PatternWidgetBase *>(m_ui->stackPatternWidgets->widget(0));
    m_current->setPattern(line);

    addPage(StrokePattern::MarkerType, 0);
    auto markers = std::make_shared<StrokePattern>();
    markers->setType(StrokePattern::ContinuousMarkerType);
    markers->setCurrentAttr(markers->continuousMarker);
    qobject_cast<PatternWidgetBase *>(m_ui->stackPatternWidgets->widget(0))->setPattern(markers);
    // The line page stays current.
    m_ui->stackPatternWidgets->setCurrentWidget(m_current);

    // Connected last, so that filling the box does not switch pages before both exist.
    connect(m_ui->typeStyleComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StrokePatternWidget::onTypeChanged);
}

StrokePatternWidget::~StrokePatternWidget() = default;

void StrokePatternWidget::addPage(int type, int index)
{
    m_ui->typeStyleComboBox->insertItem(index, QIcon(), norvia::stringFromPatternType(StrokePattern::PatternTypes(type)),
                                        QVariant::fromValue(StrokePattern::PatternTypes(type)));
    PatternWidgetBase *page = createPatternWidget(m_ui->stackPatternWidgets, type);
    m_ui->stackPatternWidgets->insertWidget(index, page);
    connect(page, &PatternWidgetBase::dataChanged, this, &StrokePatternWidget::patternChanged);
}

int StrokePatternWidget::pageIndex(int type) const
{
    // An unknown type falls back to 0, the marker page.
    return m_pageOfType.value(type, 0);
}

void StrokePatternWidget::selectType(int type)
{
    // setPattern has already switched the page, so the box must not trigger onTypeChanged again.
    const QSignalBlocker blocker(m_ui->typeStyleComboBox);
    m_ui->typeStyleComboBox->setCurrentIndex(pageIndex(type));
}

// A null pattern keeps what is shown. One of type 0 goes to the line page as a copy, so edits
// reach the object pattern() returns and not the caller's pointer; any other type is edited
// through the pointer handed in.
void StrokePatternWidget::setPattern(const std::shared_ptr<StrokePattern> &pattern)
{
    if (!pattern)
        return;
    const int type = int(pattern->type());
    if (type == 0) {
        onTypeChanged(pageIndex(StrokePattern::LineType));
        m_current->setPattern(std::make_shared<StrokePattern>(*pattern));
        selectType(StrokePattern::LineType);
    } else {
        // Must come before m_current->setPattern, because it is what points m_current at the right
        // page.
        onTypeChanged(pageIndex(type));
        selectType(type);
        m_current->setPattern(pattern);
    }
    // onTypeChanged refreshed the preview while the page still held its former pattern, so it is
    // refreshed again.
    updatePreview();
    m_ui->stackedWidget->setCurrentIndex(1);
}

std::shared_ptr<StrokePattern> StrokePatternWidget::pattern() const
{
    return m_current ? m_current->pattern() : nullptr;
}

void StrokePatternWidget::onTypeChanged(int index)
{
    m_ui->stackPatternWidgets->setCurrentIndex(index);
    m_current = qobject_cast<PatternWidgetBase *>(m_ui->stackPatternWidgets->currentWidget());
    updatePreview();
}

void StrokePatternWidget::updatePreview()
{
    m_ui->preview->setPattern(pattern());
    m_ui->preview->update();
}
