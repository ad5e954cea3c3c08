#pragma once
// The editor page of the family's brush: pattern from a grid of samples,
// foreground and background colour, and whether the ground is transparent.
// Transparency is the alpha of the background colour: the page writes 0 or
// 255 and reads anything below 255 as transparent. The page edits the
// clone handed to setStyle(); every edit emits styleChanged().

#include <norvia/gui/StylePickerDialog.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/style/TorvelFillStyle.h>

#include <QModelIndex>

#include <memory>

namespace Ui {
class FillStyleWidget;
}

namespace norvia {

class TorvelFillStyleModel;

class FillStyleWidget : public gui::StyleWidgetTemplate<TorvelFillStyle>
{
    Q_OBJECT
public:
    explicit FillStyleWidget(QWidget *parent = nullptr);
    FillStyleWidget(TorvelFillStyleManager *manager, QWidget *parent);
    ~FillStyleWidget() override;

    QString widgetName() const override;
    // Disables both colour buttons under the colour read-only key.
    void setProperties(const QVariantMap &properties) override;

    // Refills the sample list from the manager.
    void setPatternManager(TorvelFillStyleManager *manager);

    TorvelFillStyleModel *model() const { return m_model; }
    gui::FillStylePickerDialog &picker() { return m_picker; }

protected:
    // The polygon page reloads its sub-pages.
    friend class PolygonStyleWidget;
    void updateWidgetData(bool readOnly) override;

private slots:
    void styleSelected(const QModelIndex &index);
    void onStyle();
    void onColor(const QColor &color);
    void onBackgroundColor(const QColor &color);
    void onTransparent(bool checked);

private:
    QModelIndex indexByCurrentStyleId() const;
    void fillModelWithPatterns();
    void showSampleOnButton(const QModelIndex &index);
    QColor groundOf(QColor colour) const;

    std::unique_ptr<Ui::FillStyleWidget> m_ui;
    gui::FillStylePickerDialog m_picker;
    TorvelFillStyleManager *m_manager;
    TorvelFillStyleModel *m_model = nullptr;
};

} // namespace norvia
