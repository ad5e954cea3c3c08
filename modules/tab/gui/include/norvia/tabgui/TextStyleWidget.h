#pragma once
// The editor page of the family's text style: the text style data editor
// (without its size controls) on the page's clone of the style. Every edit
// is written into the page's style before the page announces it.

#include <norvia/gui/StyleWidget.h>
#include <norvia/style/OverrideTorvelTextStyle.h>

#include <memory>

namespace Ui {
class TextStyleWidget;
}

namespace norvia {

namespace gui {
class TorvelTextStyleDataWidget;
}

class TextStyleWidget : public gui::StyleWidgetTemplate<OverrideTorvelTextStyle>
{
    Q_OBJECT
public:
    explicit TextStyleWidget(QWidget *parent = nullptr);
    ~TextStyleWidget() override;

    QString widgetName() const override;
    // Passed on to the data editor unchanged.
    void setProperties(const QVariantMap &properties) override;

    gui::TorvelTextStyleDataWidget *dataWidget() const;

protected:
    void updateWidgetData(bool readOnly) override;

private slots:
    void onStyleDataChanged();

private:
    std::unique_ptr<Ui::TextStyleWidget> m_ui;
    bool m_loading = false;
};

} // namespace norvia
