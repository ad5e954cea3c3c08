#pragma once
// The editor page of the family's pen: pattern from a list of samples,
// colour, width with its unit, the crossroad flag, and a sample frame.
// The page edits the clone handed to setStyle(); every edit emits
// styleChanged(). Patterns are told apart by number only: bit 7 of a code
// is the crossroad flag.

#include <norvia/gui/StylePickerDialog.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/render/Units.h>
#include <norvia/style/TorvelLineStyle.h>

#include <QModelIndex>

#include <memory>

namespace Ui {
class LineStyleWidget;
}

namespace norvia {

class TorvelLineStyleModel;
class TorvelPatternManager;

class LineStyleWidget : public gui::StyleWidgetTemplate<TorvelLineStyle>
{
    Q_OBJECT
public:
    explicit LineStyleWidget(QWidget *parent = nullptr);
    LineStyleWidget(TorvelPatternManager *manager, QWidget *parent);
    ~LineStyleWidget() override;

    QString widgetName() const override;
    QIcon widgetIcon() const override;
    void setProperties(const QVariantMap &properties) override;

    // Refills the sample list from the manager.
    void setPatternManager(TorvelPatternManager *manager);
    void setPreviewVisible(bool visible);
    // Hidden after construction.
    void setCrossroadsVisible(bool visible);

    TorvelLineStyleModel *model() const { return m_model; }
    gui::LineStylePickerDialog &picker() { return m_picker; }

protected:
    // The polygon page reloads its sub-pages.
    friend class PolygonStyleWidget;
    void updateWidgetData(bool readOnly) override;

private slots:
    void onStyleClick();
    void styleSelected(const QModelIndex &index);
    void onColorChanged(const QColor &color);
    void onSizeChanged(const QString &);
    void onCrossroads(bool checked);
    void onUnitChanged(int index);

private:
    void setSpinBoxParameters(const render::Unit *unit, const PatternCode &pattern);
    QModelIndex indexByCurrentStyleId() const;
    void fillModelWithPatterns();
    void showSampleOnButton(const QModelIndex &index);

    std::unique_ptr<Ui::LineStyleWidget> m_ui;
    TorvelPatternManager *m_manager;
    gui::LineStylePickerDialog m_picker;
    TorvelLineStyleModel *m_model = nullptr;
};

} // namespace norvia

Q_DECLARE_METATYPE(norvia::render::Unit *)
