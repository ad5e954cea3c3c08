#pragma once
// The editor of one component: a type combo box ("Линия из маркеров" or
// "Линия") choosing the page, the page, and a preview below it. Until a
// pattern is shown it says "Нет данных". Each page keeps the pattern it was
// last given; pattern() is the current page's.

#include "PatternWidgetBase.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class StrokePatternWidget;
}

class StrokePatternWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StrokePatternWidget(QWidget *parent = nullptr);
    ~StrokePatternWidget() override;

    // A pattern of type 0 is copied; any other is edited in place. An empty pointer changes nothing.
    void setPattern(const std::shared_ptr<norvia::StrokePattern> &pattern);
    std::shared_ptr<norvia::StrokePattern> pattern() const;

signals:
    void patternChanged();

public slots:
    void onTypeChanged(int index);

private:
    void addPage(int type, int index);
    int pageIndex(int type) const;
    void selectType(int type);
    void updatePreview();

    std::unique_ptr<Ui::StrokePatternWidget> m_ui;
    QHash<int, int> m_pageOfType;
    QPointer<PatternWidgetBase> m_current;
};
