/*
 * Ties two tab pages and their check boxes to one pattern. updateFromPattern hands the line and
 * its outline to the pages, then sets the boxes quietly. From there a click on a box writes the
 * enabled flag, and changes are passed on as the base widget's dataChanged.
 */
#include "LinePatternWidget.h"

#include "ui_LinePatternWidget.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>

LinePatternWidget::LinePatternWidget(QWidget *parent)
    : PatternWidgetBase(parent), m_ui(std::make_unique<Ui::LinePatternWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->tabMainLine, &MainLineWidget::dataChanged, this, &PatternWidgetBase::dataChanged);
    connect(m_ui->tabOutline, &OutlineWidget::dataChanged, this, &PatternWidgetBase::dataChanged);
    // The action asks the page for its outline at each toggle, so it follows whichever pattern is
    // shown by then and does nothing while there is none.
    addCheckBox(m_ui->tabOutline, [this](bool on) {
        if (norvia::Outline *outline = m_ui->tabOutline->outline())
            outline->enabled = on;
    });
    addCheckBox(m_ui->tabMainLine, [this](bool on) {
        if (norvia::Line *line = m_ui->tabMainLine->line())
            line->enabled = on;
    });
}

LinePatternWidget::~LinePatternWidget() = default;

QCheckBox *LinePatternWidget::checkBox(QWidget *tabPage)
{
    // A guarded pointer: a deleted box reads as none.
    return tabPage->property("checkBox").value<QPointer<QCheckBox>>().data();
}

void LinePatternWidget::addCheckBox(QWidget *tabPage, std::function<void(bool)> action)
{
    auto *box = new QCheckBox(m_ui->tabWidget);
    tabPage->setProperty("checkBox", QVariant::fromValue(QPointer<QCheckBox>(box)));
    // indexOf needs the page to be in the tab widget already, so the boxes are added after
    // setupUi.
    m_ui->tabWidget->tabBar()->setTabButton(m_ui->tabWidget->indexOf(tabPage), QTabBar::LeftSide, box);
    // The flag is written before the change is announced.
    connect(box, &QCheckBox::toggled, box, std::move(action), Qt::DirectConnection);
    connect(box, &QCheckBox::toggled, this, &PatternWidgetBase::dataChanged);
}

void LinePatternWidget::updateFromPattern()
{
    const auto shown = pattern();
    m_ui->tabMainLine->setLine(shown->line.get());
    // The outline lives inside the line, so this pointer is good only as long as the line is.
    m_ui->tabOutline->setOutline(&shown->line->outline);
    shown->setCurrentAttr(shown->line);
    // The boxes show the flags; showing them changes nothing, so it is not announced.
    const auto show = [](QCheckBox *box, bool on) {
        if (box) {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    };
    show(checkBox(m_ui->tabMainLine), shown->line->enabled);
    show(checkBox(m_ui->tabOutline), shown->line->outline.enabled);
}
