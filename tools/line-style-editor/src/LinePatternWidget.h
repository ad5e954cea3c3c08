#pragma once
// The line page: the main line and its outline in two tabs, each with a
// check box in its tab that switches the part on and off.

#include "PatternWidgetBase.h"

#include <functional>
#include <memory>

class QCheckBox;

namespace Ui {
class LinePatternWidget;
}

class LinePatternWidget : public PatternWidgetBase
{
public:
    explicit LinePatternWidget(QWidget *parent = nullptr);
    ~LinePatternWidget() override;

    // The enabling check box of a tab page; null when it has none (or it was deleted).
    static QCheckBox *checkBox(QWidget *tabPage);

protected:
    void updateFromPattern() override;

private:
    void addCheckBox(QWidget *tabPage, std::function<void(bool)> action);

    std::unique_ptr<Ui::LinePatternWidget> m_ui;
};
