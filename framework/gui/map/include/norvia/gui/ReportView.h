#pragma once
// A report window: the report's items drawn on its page.

#include <norvia/gui/ItemView.h>
#include <norvia/render/Report.h>

#include <QPointer>

namespace norvia::gui {

class ReportView : public ItemView
{
    Q_OBJECT
public:
    explicit ReportView(render::Report *report, QWidget *parent = nullptr);
    ~ReportView() override;

    static QString defaultNameText();
    QString defaultName() const override { return defaultNameText(); }
    render::Report *report() const { return m_report; }
    // The item id under which a report shows a view ("view:<id>").
    static QString itemIdOf(const ItemView *view);
    // Whether the report shows the view inside the window (or the view itself).
    bool isDepends(const QWidget *windowOrView) const;

    // Shows the report's visibility changes.
    void updateVisibled();
    void clearActiveEditWidget();

signals:
    void currentWidgetChanged(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<render::Report> m_report;
};

} // namespace norvia::gui
