/*
 * Sub-pages exchange values with a PanoramaLayerProperties object, while the sheet list and the
 * outer widget take the render::Layer itself. The outer widget holds the tabs and a pointer to
 * each page. A page is loaded first, and those loaded values are the baseline against which a
 * later change is measured. The extension at the end is the entry point: it is asked whether it
 * supports a layer and then shows the properties for it.
 */
#pragma once
// The properties of a kit map's layer: "Отображение слоя" with the zoom
// range, opacity, map view (view type, colours, background) and node pages,
// and "Листы" with the map's sheets. Each page keeps its values as loaded
// beside the current ones and changes its own controls with their signals
// blocked.

#include "PanoramaLayer.h"

#include <norvia/gui/LayerPropertyWidgets.h>

#include <QStandardItemModel>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTabWidget;
class QTreeView;

namespace norvia::gui {

class ColorButton;

// Each setting is a pair of fields, the current value and the loaded one. The slots take new
// values, and the widget accessors give other code the controls themselves.
class PanoramaLayerDecorationPropertiesWidget : public LayerWidget
{
    Q_OBJECT
public:
    explicit PanoramaLayerDecorationPropertiesWidget(QWidget *parent = nullptr);

    void loadProperties(const std::shared_ptr<render::PanoramaLayerProperties> &properties);
    // Being const, it cannot move the loaded values: after applying, isViewTypeChanged gives the
    // same answer as before until the page is loaded again.
    void applyChanges(render::PanoramaLayerProperties &properties) const;
    // A map of pictures only keeps the normal view.
    void setLayerIsVector(bool vector);
    // Compares values, not clicks: loaded as 1 and set to 6 it is true, set back to 1 it is false
    // again.
    bool isViewTypeChanged() const { return m_viewType != m_loadedViewType; }
    void blockWidgetsSignals(bool block) override;
    bool propertiesAreChanged() const override;

    QAbstractButton *checkedViewType() const;
    QRadioButton *screenButton() const { return m_screen; }
    QRadioButton *contourButton() const { return m_contour; }
    QRadioButton *printButton() const { return m_print; }
    QRadioButton *colorButton() const { return m_color; }
    QRadioButton *grayscaleButton() const { return m_grayscale; }
    ColorButton *backgroundButton() const { return m_background; }
    QCheckBox *transparentBox() const { return m_transparent; }

public slots:
    void onGrayscale(bool value);
    void onTransparentBackground(bool value);
    void onBackgroundColor(const QColor &color);
    // Takes the view type as a plain int, the form m_viewType has; the signal below carries the
    // enum.
    void onViewType(int type);

signals:
    // The type is written with its namespace because moc keeps signal signatures as text, and
    // string-based connections compare that text.
    void viewTypeChanged(norvia::PanoramaViewType type);

private:
    // These pointers have no initialisers, so the constructor has to set them before an accessor
    // is used.
    QRadioButton *m_screen;
    QRadioButton *m_print;
    QRadioButton *m_contour;
    QButtonGroup *m_viewTypes;
    QRadioButton *m_color;
    QRadioButton *m_grayscale;
    ColorButton *m_background;
    QCheckBox *m_transparent;
    // Both values of a pair start equal, so a page that was never loaded has no difference to show
    // here.
    bool m_grayscaleValue = false, m_loadedGrayscale = false;
    bool m_transparentValue = false, m_loadedTransparent = false;
    QColor m_backgroundValue, m_loadedBackground;
    int m_viewType = PanoramaNormalView, m_loadedViewType = PanoramaNormalView;
};

class PanoramaLayerStyleWidget : public LayerWidget
{
    Q_OBJECT
public:
    explicit PanoramaLayerStyleWidget(QWidget *parent = nullptr);

    void loadProperties(const std::shared_ptr<render::PanoramaLayerProperties> &properties);
    void applyChanges(render::PanoramaLayerProperties &properties) const;
    // Disabling also clears the box.
    void enableShowNodes(bool enable);
    void blockWidgetsSignals(bool block) override;
    // Ticking the box and clearing it again counts as no change.
    bool propertiesAreChanged() const override { return m_nodes != m_loadedNodes; }

    QCheckBox *nodesBox() const { return m_box; }

public slots:
    void onNodesChanged(bool value);

private:
    QCheckBox *m_box;
    bool m_nodes = false, m_loadedNodes = false;
};

class PanoramaLayerSheetListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    // No default role here, unlike the base class: a call through this type must name the role.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Views ask this for what may be selected, edited or checked in a cell.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

// Row i is sheet i + 1: nomenclature, name and whether it is shown.
class PanoramaLayerSheetListWidget : public LayerPropertiesWidget
{
    Q_OBJECT
public:
    explicit PanoramaLayerSheetListWidget(QWidget *parent = nullptr);

    void applyChanges(render::Layer *layer) override;
    void loadProperties(render::Layer *layer) override;
    // A flag rather than a comparison: this page holds no loaded copy of the rows.
    bool propertiesAreChanged() const override { return m_changed; }
    void blockWidgetsSignals(bool block) override;

    QTreeView *sheetList() const { return m_list; }
    QStandardItemModel *model() const { return m_model; }

private:
    QTreeView *m_list;
    // Kept by its own type, though model() hands it out as the base class.
    PanoramaLayerSheetListModel *m_model;
    bool m_changed = false;
};

class PanoramaLayerPropertiesWidget : public LayerPropertiesWidget
{
    Q_OBJECT
public:
    explicit PanoramaLayerPropertiesWidget(QWidget *parent = nullptr);

    void applyChanges(render::Layer *layer) override;
    void loadProperties(render::Layer *layer) override;
    bool propertiesAreChanged() const override;
    void blockWidgetsSignals(bool block) override;
    // The view type or the node display: what the kit's view mode depends on.
    bool isViewTypeChanged() const;

    QTabWidget *tabs() const { return m_tabs; }
    PanoramaLayerDecorationPropertiesWidget *decorationPage() const { return m_decoration; }
    PanoramaLayerStyleWidget *nodePage() const { return m_nodes; }
    LayerScaleEffectWidget *scalePage() const { return m_scale; }
    RasterLayerBrightnessOpacityWidget *effectsPage() const { return m_effects; }
    PanoramaLayerSheetListWidget *sheetPage() const { return m_sheets; }

private:
    QTabWidget *m_tabs;
    PanoramaLayerDecorationPropertiesWidget *m_decoration;
    LayerScaleEffectWidget *m_scale;
    PanoramaLayerStyleWidget *m_nodes;
    RasterLayerBrightnessOpacityWidget *m_effects;
    PanoramaLayerSheetListWidget *m_sheets;
    // Taken as a vector map until something sets it otherwise.
    bool m_vector = true;
};

// Has no fields and only const methods, so nothing about a layer is remembered between calls.
class PanoramaLayerPropertyWidgetExtension : public LayerPropertyWidgetExtension
{
    Q_OBJECT
public:
    bool isSupportLayerType(render::Layer *layer) const override;
    void showLayerProperties(render::Layer *layer, QWidget *parent) const override;
};

} // namespace norvia::gui
