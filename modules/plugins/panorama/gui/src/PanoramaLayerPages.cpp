/*
 * Lets a user see and change how a Panorama layer is drawn and which of its sheets are visible.
 * The main widget's loadProperties hands the layer's values to its pages, and its applyChanges
 * collects theirs and gives them to the layer. In the decoration and node pages one handler per
 * value serves both the user and the loading code: it stores the value, brings the control into
 * line silently and emits propertiesChanged. The view type also steers the node page, which is
 * switched off for the printer view and for layers that are not vector.
 */
#include "PanoramaLayerPages.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/LayerPropertiesDialog.h>
#include <norvia/render/Map.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <vector>

namespace norvia::gui {

namespace {

// Blocks the widgets' signals while it lives and gives each its former state back.
class Quietly
{
public:
    explicit Quietly(std::initializer_list<QObject *> objects)
    {
        for (QObject *object : objects)
            m_blockers.emplace_back(object);
    }

private:
    // Growing the vector moves the blockers, and a moved-from one no longer touches its object, so
    // each blocker releases once, when the vector is destroyed. A guard set while an object is
    // already blocked leaves it blocked when it ends.
    std::vector<QSignalBlocker> m_blockers;
};

} // namespace

PanoramaLayerDecorationPropertiesWidget::PanoramaLayerDecorationPropertiesWidget(QWidget *parent)
    : LayerWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *viewGroup = new QGroupBox(tr("Вид карты"), this);
    auto *viewLayout = new QVBoxLayout(viewGroup);
    m_screen = new QRadioButton(tr("Нормальный"), viewGroup);
    m_print = new QRadioButton(tr("Принтерный"), viewGroup);
    m_contour = new QRadioButton(tr("Схематичный"), viewGroup);
    m_viewTypes = new QButtonGroup(this);
    for (QRadioButton *button : {m_screen, m_print, m_contour})
        viewLayout->addWidget(button);
    m_viewTypes->addButton(m_screen, PanoramaNormalView);
    m_viewTypes->addButton(m_contour, PanoramaSchematicView);
    m_viewTypes->addButton(m_print, PanoramaPrinterView);
    m_screen->setChecked(true);
    layout->addWidget(viewGroup);

    auto *colorGroup = new QGroupBox(tr("Цвет"), this);
    auto *colorLayout = new QVBoxLayout(colorGroup);
    m_color = new QRadioButton(tr("Все цвета"), colorGroup);
    m_grayscale = new QRadioButton(tr("Оттенки серого"), colorGroup);
    auto *colors = new QButtonGroup(this);
    colors->addButton(m_color);
    colors->addButton(m_grayscale);
    colorLayout->addWidget(m_color);
    colorLayout->addWidget(m_grayscale);
    layout->addWidget(colorGroup);

    auto *backgroundGroup = new QGroupBox(tr("Подложка"), this);
    auto *backgroundLayout = new QVBoxLayout(backgroundGroup);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Цвет"), backgroundGroup));
    m_background = new ColorButton(backgroundGroup, Qt::black);
    row->addWidget(m_background);
    row->addStretch();
    backgroundLayout->addLayout(row);
    m_transparent = new QCheckBox(tr("Прозрачная"), backgroundGroup);
    backgroundLayout->addWidget(m_transparent);
    layout->addWidget(backgroundGroup);

    // The two buttons exclude each other, so a click that switches them toggles both and
    // onGrayscale runs twice; the negation makes both calls carry the same value.
    connect(m_color, &QRadioButton::toggled, this, [this](bool on) { onGrayscale(!on); });
    connect(m_grayscale, &QRadioButton::toggled, this, &PanoramaLayerDecorationPropertiesWidget::onGrayscale);
    connect(m_transparent, &QCheckBox::toggled, this, &PanoramaLayerDecorationPropertiesWidget::onTransparentBackground);
    connect(m_background, &ButtonWithColor::colorChanged, this, &PanoramaLayerDecorationPropertiesWidget::onBackgroundColor);
    // idClicked comes from clicks, not from setChecked(), so code that changes the view type has
    // to call onViewType() itself.
    connect(m_viewTypes, &QButtonGroup::idClicked, this, &PanoramaLayerDecorationPropertiesWidget::onViewType);
}

QAbstractButton *PanoramaLayerDecorationPropertiesWidget::checkedViewType() const
{
    return m_viewTypes->checkedButton();
}

// Takes a view type from a click or from code. After a click the right button is already checked
// and the sync is skipped; otherwise it is checked silently. viewTypeChanged goes out even when
// the type is the same as before, which lets loading bring the node page into line.
void PanoramaLayerDecorationPropertiesWidget::onViewType(int type)
{
    m_viewType = type;
    if (m_viewTypes->checkedId() != type) {
        const Quietly quiet{m_screen, m_contour, m_print};
        if (QAbstractButton *button = m_viewTypes->button(type))
            button->setChecked(true);
    }
    emit viewTypeChanged(PanoramaViewType(m_viewType));
    emit propertiesChanged();
}

void PanoramaLayerDecorationPropertiesWidget::onGrayscale(bool value)
{
    m_grayscaleValue = value;
    // Both buttons are tested because at first neither is checked: loading false finds m_grayscale
    // already right, while m_color, still off, equals the value and has to be switched on.
    if (m_grayscale->isChecked() != value || m_color->isChecked() == value) {
        const Quietly quiet{m_color, m_grayscale};
        m_grayscale->setChecked(value);
        m_color->setChecked(!value);
    }
    emit propertiesChanged();
}

void PanoramaLayerDecorationPropertiesWidget::onTransparentBackground(bool value)
{
    m_transparentValue = value;
    // False when the user's own click brought the value here, true when code did and the box has
    // to follow. Blocking the box keeps its toggled signal from calling this handler again.
    if (m_transparent->isChecked() != value) {
        const Quietly quiet{m_transparent};
        m_transparent->setChecked(value);
    }
    emit propertiesChanged();
}

void PanoramaLayerDecorationPropertiesWidget::onBackgroundColor(const QColor &color)
{
    m_backgroundValue = color;
    if (m_background->color() != color) {
        const Quietly quiet{m_background};
        m_background->setColor(color);
    }
    emit propertiesChanged();
}

// Each loaded value is kept before its handler runs, and the handler sets the current value, so
// the two are equal afterwards and propertiesAreChanged() has a base to compare with. `properties`
// is used without a test, so the caller must rule out null.
void PanoramaLayerDecorationPropertiesWidget::loadProperties(const std::shared_ptr<render::PanoramaLayerProperties> &properties)
{
    m_loadedGrayscale = properties->grayscale();
    onGrayscale(m_loadedGrayscale);
    m_loadedBackground = QColor(properties->transparentColor());
    onBackgroundColor(m_loadedBackground);
    m_loadedTransparent = properties->useTransparentColor();
    onTransparentBackground(m_loadedTransparent);
    m_loadedViewType = properties->viewType();
    onViewType(m_loadedViewType);
}

void PanoramaLayerDecorationPropertiesWidget::applyChanges(render::PanoramaLayerProperties &properties) const
{
    properties.setGrayscale(m_grayscaleValue);
    properties.setTransparentColor(m_backgroundValue.rgb());
    properties.setUseTransparentColor(m_transparentValue);
    properties.setViewType(m_viewType);
}

// A layer that is not vector is held to the normal view, so another type is replaced before its
// buttons are disabled. The guard silences the buttons, not this page: onViewType still emits
// viewTypeChanged.
void PanoramaLayerDecorationPropertiesWidget::setLayerIsVector(bool vector)
{
    const Quietly quiet{m_screen, m_contour, m_print};
    if (!vector && m_viewType != PanoramaNormalView)
        onViewType(PanoramaNormalView);
    m_contour->setEnabled(vector);
    m_print->setEnabled(vector);
}

// A plain switch without memory of the former state: one call with false ends the blocking,
// however many calls with true came before. It silences the controls, while the page's own signals
// still go out.
void PanoramaLayerDecorationPropertiesWidget::blockWidgetsSignals(bool block)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_background, m_transparent, m_color, m_grayscale, m_contour,
                                                             m_print, m_screen})
        widget->blockSignals(block);
}

// Compares values, not events: a setting changed and then set back does not count as a change.
bool PanoramaLayerDecorationPropertiesWidget::propertiesAreChanged() const
{
    return m_grayscaleValue != m_loadedGrayscale || m_transparentValue != m_loadedTransparent
           || m_backgroundValue != m_loadedBackground || isViewTypeChanged();
}

PanoramaLayerStyleWidget::PanoramaLayerStyleWidget(QWidget *parent)
    : LayerWidget(parent), m_box(new QCheckBox(tr("Показывать узлы"), this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_box, 0, 0);
    connect(m_box, &QCheckBox::toggled, this, &PanoramaLayerStyleWidget::onNodesChanged);
}

void PanoramaLayerStyleWidget::onNodesChanged(bool value)
{
    m_nodes = value;
    if (m_box->isChecked() != value) {
        const Quietly quiet{m_box};
        m_box->setChecked(value);
    }
    emit propertiesChanged();
}

void PanoramaLayerStyleWidget::loadProperties(const std::shared_ptr<render::PanoramaLayerProperties> &properties)
{
    m_loadedNodes = properties->showNodes();
    onNodesChanged(m_loadedNodes);
}

void PanoramaLayerStyleWidget::applyChanges(render::PanoramaLayerProperties &properties) const
{
    properties.setShowNodes(m_nodes);
}

// Switching off also clears the value, and switching on does not restore it: with nodes shown,
// choosing the printer view and then the normal one leaves the box enabled but unticked.
void PanoramaLayerStyleWidget::enableShowNodes(bool enable)
{
    if (!enable)
        onNodesChanged(false);
    const Quietly quiet{m_box};
    m_box->setEnabled(enable);
}

void PanoramaLayerStyleWidget::blockWidgetsSignals(bool block)
{
    m_box->blockSignals(block);
}

QVariant PanoramaLayerSheetListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Номенклатура");
    case 1:
        return tr("Имя");
    case 2:
        return tr("Видимость");
    default:
        return QVariant();
    }
}

// Decides by column what the user may do, whatever the single item says: the two text columns
// cannot be edited, and the third can be ticked without its items being marked checkable.
Qt::ItemFlags PanoramaLayerSheetListModel::flags(const QModelIndex &index) const
{
    switch (index.column()) {
    case 0:
    case 1:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    case 2:
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    default:
        return QStandardItemModel::flags(index);
    }
}

PanoramaLayerSheetListWidget::PanoramaLayerSheetListWidget(QWidget *parent)
    : LayerPropertiesWidget(parent), m_list(new QTreeView(this))
{
    auto *layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 0, 0);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setExpandsOnDoubleClick(false);
    m_list->header()->hide();
    m_model = new PanoramaLayerSheetListModel(m_list);
    m_list->setModel(m_model);
    const QString theme = QIcon::themeName();
    m_list->setStyleSheet(QStringLiteral("QTreeView::indicator { width: 16px; height: 16px; }"
                                         "QTreeView::indicator:checked { image: url(://icons/")
                          + theme + QStringLiteral("/16x16/eye.png); }QTreeView::indicator:unchecked { image: url(://icons/")
                          + theme + QStringLiteral("/16x16/eye_close.png); }"));
    // The flag records the event, not the value, so a sheet hidden and shown again still counts as
    // changed, unlike the settings on the decoration page.
    connect(m_model, &QStandardItemModel::dataChanged, this, [this] {
        m_changed = true;
        emit propertiesChanged();
    });
}

void PanoramaLayerSheetListWidget::loadProperties(render::Layer *layer)
{
    auto *panorama = qobject_cast<render::PanoramaLayer *>(layer);
    if (!panorama)
        return;
    const QList<PanoramaSheetInfo> sheets = panorama->sheets();
    const QSignalBlocker quiet(m_list);
    m_model->clear();
    m_model->setColumnCount(3);
    m_model->setRowCount(sheets.size());
    for (int i = 0; i < sheets.size(); ++i) {
        m_model->setItem(i, 0, new QStandardItem(sheets[i].nomenclature));
        m_model->setItem(i, 1, new QStandardItem(sheets[i].name));
        auto *visible = new QStandardItem;
        visible->setData(sheets[i].visible ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        m_model->setItem(i, 2, visible);
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    // Reset last: `quiet` blocks the view, not the model, so filling the rows may have set the
    // flag through dataChanged.
    m_changed = false;
}

// Writes nothing unless the model was changed since loading. Then every row is written, not just
// the changed ones.
void PanoramaLayerSheetListWidget::applyChanges(render::Layer *layer)
{
    auto *panorama = m_changed ? qobject_cast<render::PanoramaLayer *>(layer) : nullptr;
    if (!panorama)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        bool ok = false;
        const int state = m_model->index(row, 2).data(Qt::CheckStateRole).toInt(&ok);
        // Sheets are numbered from 1 and rows from 0, so row 0 is sheet 1; this relies on
        // loadProperties having kept the order of sheets(). A state that does not convert to a
        // number hides the sheet.
        panorama->showSheet(row + 1, ok && state == Qt::Checked);
    }
}

void PanoramaLayerSheetListWidget::blockWidgetsSignals(bool block)
{
    m_list->blockSignals(block);
}

PanoramaLayerPropertiesWidget::PanoramaLayerPropertiesWidget(QWidget *parent)
    : LayerPropertiesWidget(parent), m_tabs(new QTabWidget(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_tabs, 0, 0);
    auto *display = new QWidget(m_tabs);
    auto *displayLayout = new QGridLayout(display);
    m_decoration = new PanoramaLayerDecorationPropertiesWidget(display);
    m_scale = new LayerScaleEffectWidget(display);
    m_nodes = new PanoramaLayerStyleWidget(display);
    m_effects = new RasterLayerBrightnessOpacityWidget(display);
    displayLayout->addWidget(m_decoration, 0, 0, 2, 1);
    displayLayout->addWidget(m_scale, 0, 1, 1, 1);
    displayLayout->addWidget(m_nodes, 1, 1, 1, 1);
    displayLayout->addWidget(m_effects, 2, 0, 1, 2);
    m_tabs->addTab(display, QIcon(QStringLiteral(":/icons/16px/layer_display_settings.png")), tr("Отображение слоя"));
    auto *sheetTab = new QWidget(m_tabs);
    auto *sheetLayout = new QGridLayout(sheetTab);
    m_sheets = new PanoramaLayerSheetListWidget(sheetTab);
    sheetLayout->addWidget(m_sheets, 0, 0);
    m_tabs->addTab(sheetTab, tr("Листы"));

    for (LayerWidget *page : std::initializer_list<LayerWidget *>{m_scale, m_effects, m_decoration, m_nodes})
        connect(page, &LayerWidget::propertiesChanged, this, &LayerPropertiesWidget::propertiesChanged);
    connect(m_sheets, &LayerPropertiesWidget::propertiesChanged, this, &LayerPropertiesWidget::propertiesChanged);
    // The lambda reads m_vector when the signal arrives, so loadProperties has to set it before
    // loading the decoration page, which emits viewTypeChanged.
    connect(m_decoration, &PanoramaLayerDecorationPropertiesWidget::viewTypeChanged, this,
            [this](PanoramaViewType type) { m_nodes->enableShowNodes(type != PanoramaPrinterView && m_vector); });
}

void PanoramaLayerPropertiesWidget::loadProperties(render::Layer *layer)
{
    auto *panorama = qobject_cast<render::PanoramaLayer *>(layer);
    if (!panorama)
        return;
    m_vector = panorama->isVector();
    const auto properties = std::dynamic_pointer_cast<render::PanoramaLayerProperties>(panorama->mapItemProperties());
    if (!properties)
        return;
    // The decoration and node pages silence only their controls and still emit their own signals,
    // so loading the view type already reaches the node page. No return may come before the
    // matching call below, or the controls would stay blocked.
    blockWidgetsSignals(true);
    // The map's coordinate system is preferred; the layer's own serves when there is no map or the
    // map has none. With neither, the scale page keeps its units.
    const cs::CoordSystemPtr system = panorama->map() && panorama->map()->coordSystem() ? panorama->map()->coordSystem()
                                                                                        : panorama->coordSystem();
    if (system)
        m_scale->setUnits(system->unit());
    m_scale->loadProperties(properties->visibilityConstraints());
    m_effects->loadProperties(*properties);
    m_decoration->loadProperties(properties);
    m_decoration->setLayerIsVector(m_vector);
    m_nodes->loadProperties(properties);
    // Needed again after the node page is loaded, because loading writes the stored value and
    // would undo the clearing done earlier through viewTypeChanged.
    m_nodes->enableShowNodes(m_vector && properties->viewType() != PanoramaPrinterView);
    m_sheets->loadProperties(layer);
    blockWidgetsSignals(false);
    // The first key a user gives reaches the view type.
    if (QAbstractButton *checked = m_decoration->checkedViewType())
        checked->setFocus();
}

// Does nothing for a layer of another type or one whose properties are of another class. The
// display values are gathered in one properties object and handed over by a single setProperties
// call; the sheets go to the layer directly, after it.
void PanoramaLayerPropertiesWidget::applyChanges(render::Layer *layer)
{
    auto *panorama = qobject_cast<render::PanoramaLayer *>(layer);
    const auto properties =
        panorama ? std::dynamic_pointer_cast<render::PanoramaLayerProperties>(panorama->mapItemProperties()) : nullptr;
    if (!properties)
        return;
    properties->setVisibilityConstraints(m_scale->visibilityConstraints());
    m_effects->applyChanges(*properties);
    m_decoration->applyChanges(*properties);
    // After the view type: the node page's value is written last.
    m_nodes->applyChanges(*properties);
    panorama->setProperties(properties);
    m_sheets->applyChanges(layer);
}

bool PanoramaLayerPropertiesWidget::propertiesAreChanged() const
{
    return m_decoration->propertiesAreChanged() || m_scale->propertiesAreChanged() || m_effects->propertiesAreChanged()
           || m_nodes->propertiesAreChanged() || m_sheets->propertiesAreChanged();
}

void PanoramaLayerPropertiesWidget::blockWidgetsSignals(bool block)
{
    m_decoration->blockWidgetsSignals(block);
    m_scale->blockWidgetsSignals(block);
    m_effects->blockWidgetsSignals(block);
    m_nodes->blockWidgetsSignals(block);
    m_sheets->blockWidgetsSignals(block);
}

bool PanoramaLayerPropertiesWidget::isViewTypeChanged() const
{
    return m_decoration->isViewTypeChanged() || m_nodes->propertiesAreChanged();
}

// qobject_cast gives null for a null layer as well as for other types, so both are refused;
// classes derived from PanoramaLayer are accepted.
bool PanoramaLayerPropertyWidgetExtension::isSupportLayerType(render::Layer *layer) const
{
    return qobject_cast<render::PanoramaLayer *>(layer) != nullptr;
}

// Runs modally: exec() returns when the dialog is closed, and the dialog lives no longer than this
// call. The page is neither loaded nor applied here; the dialog is given the layer and the page
// together.
void PanoramaLayerPropertyWidgetExtension::showLayerProperties(render::Layer *layer, QWidget *parent) const
{
    auto *page = new PanoramaLayerPropertiesWidget(parent);
    LayerPropertiesDialog dialog(layer, page, parent);
    dialog.exec();
}

} // namespace norvia::gui
