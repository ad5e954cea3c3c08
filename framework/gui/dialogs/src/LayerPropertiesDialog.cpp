/*
 * Builds the dialogs for the properties of a layer and of a map. The constructors copy current
 * values into controls, and apply() writes them back; the table layer form gathers them in one
 * properties object and gives the layer a clone. The second layer form shows a page supplied by
 * the caller instead, and exec() has that page check and store its values. Some combo boxes are
 * cast between index and enum value, so the order of their items matters.
 */
#include <norvia/gui/LayerPropertiesDialog.h>

#include <norvia/cs/LinearUnit.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/LayerPropertyWidgets.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Layer.h>
#include <norvia/render/RedrawReason.h>
#include <norvia/render/TableLayer.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace norvia::gui {

namespace {

// The buttons only end the dialog; storing the values is left to exec() and apply().
QDialogButtonBox *addButtons(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QDoubleSpinBox *zoomSpin(QWidget *parent, double value)
{
    auto *spin = new QDoubleSpinBox(parent);
    // Range and decimals come before the value: a new box allows at most 99.99 with two decimals,
    // so 5000 would be cut to 99.99 and 1.234 rounded to 1.23.
    spin->setRange(0.0, std::numeric_limits<double>::max());
    spin->setDecimals(3);
    spin->setValue(value);
    return spin;
}

// The attributes a label can show: neither geometries nor styles.
QStringList labelAttributes(const render::TableLayer *layer)
{
    QStringList names;
    if (!layer)
        return names;
    for (const auto &attribute : layer->tableSchema().attributes())
        if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())
            && !dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData()))
            names.append(attribute->name());
    return names;
}

using Overlap = render::LabelPlacementPolicy::LabelingAlgorithmType;

} // namespace

LabelSettingsPage::LabelSettingsPage(const render::FeatureLayerProperties &properties, const QStringList &attributes,
                                     QWidget *parent)
    : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    const render::TextRenderer &renderer = properties.textRenderer();
    m_show = new QCheckBox(tr("Показывать подписи"), this);
    m_show->setChecked(properties.showLabels());
    m_attribute = new QComboBox(this);
    m_attribute->addItems(attributes);
    // A stored name that is not in the list leaves the first attribute selected, and apply() then
    // writes that one; with no attributes at all it writes an empty name.
    if (const int at = attributes.indexOf(properties.labelingAttributeName()); at >= 0)
        m_attribute->setCurrentIndex(at);
    m_font = new QFontComboBox(this);
    m_font->setCurrentFont(renderer.fontRef());
    m_size = new QSpinBox(this);
    // The range goes before the value, as a new spin box stops at 99 and would cut a size of 120.
    m_size->setRange(1, 200);
    m_size->setSuffix(tr(" пт"));
    // pointSize() is -1 for a font sized in pixels; 9 is shown then, and apply() stores it as the
    // point size.
    m_size->setValue(renderer.fontRef().pointSize() > 0 ? renderer.fontRef().pointSize() : 9);
    m_color = new ColorButton(this, renderer.color());
    m_background = new QComboBox(this);
    // The items must stand in the order of the BackgroundType values: the index is cast from the
    // enum here and back to it in apply().
    m_background->addItems({tr("Нет"), tr("Ореол"), tr("Прямоугольник")});
    m_background->setCurrentIndex(int(renderer.textBackground()));
    m_backgroundColor = new ColorButton(this, renderer.backgroundColor());
    m_overlap = new QComboBox(this);
    // The same holds for the overlap items and their enum: a line added in the middle would shift
    // the meaning of those after it.
    m_overlap->addItems({tr("Разрешить перекрытие"), tr("Не допускать перекрытия"), tr("Искать другое положение")});
    m_overlap->setCurrentIndex(int(properties.labelPlacementPolicy().overlap()));
    const render::VisibilityConstraints &zoom = properties.labelPlacementPolicy().visibilityConstraints();
    m_zoomLimited = new QCheckBox(tr("Показывать только в диапазоне масштабов"), this);
    m_zoomLimited->setChecked(zoom.enabled());
    m_zoomMin = zoomSpin(this, zoom.zoomMin());
    m_zoomMax = zoomSpin(this, zoom.zoomMax());
    form->addRow(m_show);
    form->addRow(tr("Поле"), m_attribute);
    form->addRow(tr("Шрифт"), m_font);
    form->addRow(tr("Размер"), m_size);
    form->addRow(tr("Цвет"), m_color);
    form->addRow(tr("Фон"), m_background);
    form->addRow(tr("Цвет фона"), m_backgroundColor);
    form->addRow(tr("Перекрытие"), m_overlap);
    form->addRow(m_zoomLimited);
    form->addRow(tr("Ширина окна от"), m_zoomMin);
    form->addRow(tr("Ширина окна до"), m_zoomMax);
}

LabelSettingsPage::~LabelSettingsPage() = default;

void LabelSettingsPage::apply(render::FeatureLayerProperties &properties) const
{
    properties.setShowLabels(m_show->isChecked());
    properties.setLabelingAttributeName(m_attribute->currentText());
    // Works on a copy of the renderer, so what the page has no control for is kept, and puts it
    // back whole.
    render::TextRenderer renderer = properties.textRenderer();
    QFont font = m_font->currentFont();
    font.setPointSize(m_size->value());
    renderer.setFont(font);
    renderer.setColor(m_color->color());
    renderer.setTextBackground(render::TextRenderer::BackgroundType(m_background->currentIndex()));
    renderer.setBackgroundColor(m_backgroundColor->color());
    properties.setTextRenderer(renderer);
    // A reference into the properties: these changes take effect at once and need no setter,
    // unlike the renderer above.
    render::LabelPlacementPolicy &policy = properties.labelPlacementPolicy();
    policy.setOverlap(Overlap(m_overlap->currentIndex()));
    policy.visibilityConstraints().setEnabled(m_zoomLimited->isChecked());
    policy.visibilityConstraints().setZoomMin(m_zoomMin->value());
    policy.visibilityConstraints().setZoomMax(m_zoomMax->value());
}

// Gathers one default style per geometry class; a class the manager has no style for is missing
// from the collection.
std::shared_ptr<render::CollectionStyle> LayerPropertiesDialog::defaultUniformStyle()
{
    auto collection = std::make_shared<render::CollectionStyle>();
    const render::GeometryStyleManager &manager = render::GeometryStyleManager::instance();
    for (const char *id : {render::PointGeometryClass::Id, render::LinearGeometryClass::Id, render::PolygonalGeometryClass::Id,
                           render::TextGeometryClass::Id})
        if (const render::StylePtr style = manager.defaultStyle(QString::fromLatin1(id)))
            collection->setStyle(QString::fromLatin1(id), style);
    return collection;
}

// Edits a table layer. With a null layer the controls show default properties and apply() does
// nothing.
LayerPropertiesDialog::LayerPropertiesDialog(render::TableLayer *layer, QWidget *parent)
    : AnsweredDialog(parent)
    , m_layer(layer)
    , m_properties(layer ? layer->featureLayerProperties() : std::make_shared<render::FeatureLayerProperties>())
{
    setWindowTitle(tr("Свойства слоя"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    auto *stylePage = new QWidget(tabs);
    auto *styleLayout = new QVBoxLayout(stylePage);
    m_uniform = new QCheckBox(tr("Единый стиль для всех объектов слоя"), stylePage);
    m_uniform->setChecked(m_properties->showUniformly());
    m_styles = new StyleCollectionEditor(stylePage);
    std::shared_ptr<render::CollectionStyle> uniform = m_properties->uniformStyleProvider()->collectionStyle();
    // An editor without styles has nothing to edit, so a missing or empty collection is replaced
    // by the defaults.
    if (!uniform || uniform->classStylePairs().isEmpty())
        uniform = defaultUniformStyle();
    m_styles->setStyle(uniform);
    // Set by hand once, since the connection below only reports later changes of the check box.
    m_styles->setEnabled(m_uniform->isChecked());
    connect(m_uniform, &QCheckBox::toggled, m_styles, &QWidget::setEnabled);
    styleLayout->addWidget(m_uniform);
    styleLayout->addWidget(m_styles);
    styleLayout->addStretch();
    tabs->addTab(stylePage, tr("Стиль"));

    auto *displayPage = new QWidget(tabs);
    auto *displayLayout = new QFormLayout(displayPage);
    const render::VisibilityConstraints &constraints = m_properties->visibilityConstraints();
    m_zoomLimited = new QCheckBox(tr("Показывать только в диапазоне масштабов"), displayPage);
    m_zoomLimited->setChecked(constraints.enabled());
    m_zoomMin = zoomSpin(displayPage, constraints.zoomMin());
    m_zoomMax = zoomSpin(displayPage, constraints.zoomMax());
    m_opacity = new QSpinBox(displayPage);
    // A new spin box stops at 99, so without the range first a full 100 would become 99.
    m_opacity->setRange(0, 100);
    m_opacity->setSuffix(QStringLiteral(" %"));
    m_opacity->setValue(m_properties->opacity());
    displayLayout->addRow(m_zoomLimited);
    displayLayout->addRow(tr("Ширина окна от"), m_zoomMin);
    displayLayout->addRow(tr("Ширина окна до"), m_zoomMax);
    displayLayout->addRow(tr("Непрозрачность"), m_opacity);
    m_hotLink = new QComboBox(displayPage);
    // The empty data, not the shown text, marks the lack of a link: apply() stores the data, so
    // the translated word never reaches the layer.
    m_hotLink->addItem(tr("(нет)"), QString());
    if (layer)
        for (const auto &attribute : layer->tableSchema().attributes())
            m_hotLink->addItem(attribute->name(), attribute->name());
    // findData() gives -1 for a link to an attribute that is gone; max() turns that into row 0,
    // the one without a link.
    m_hotLink->setCurrentIndex(std::max(0, m_hotLink->findData(layer ? layer->hotLink() : QString())));
    displayLayout->addRow(tr("Гиперссылка"), m_hotLink);
    tabs->addTab(displayPage, tr("Отображение"));

    m_labels = new LabelSettingsPage(*m_properties, labelAttributes(layer), tabs);
    tabs->addTab(m_labels, tr("Подписи"));

    addButtons(this, layout);
    // The first key a user gives reaches the choice of styles.
    m_uniform->setFocus();
}

// Here the layer goes into m_pageLayer and the page does the work; exec() needs both and otherwise
// returns the plain result. The layout makes the dialog the page's parent, and with that its
// owner.
LayerPropertiesDialog::LayerPropertiesDialog(render::Layer *layer, LayerPropertiesWidget *page, QWidget *parent)
    : AnsweredDialog(parent), m_pageLayer(layer), m_page(page)
{
    setWindowTitle(tr("Свойства слоя"));
    auto *layout = new QVBoxLayout(this);
    if (page) {
        layout->addWidget(page);
        page->loadProperties(layer);
    }
    addButtons(this, layout);
}

LayerPropertiesDialog::~LayerPropertiesDialog() = default;

LayerPropertiesWidget *LayerPropertiesDialog::page() const
{
    return m_page;
}

int LayerPropertiesDialog::exec()
{
    const int result = AnsweredDialog::exec();
    if (result != QDialog::Accepted || !m_page || !m_pageLayer)
        return result;
    // The check runs after the dialog has closed: a bad value brings up the page's message, the
    // caller gets Rejected and applyChanges() is not called.
    if (!m_page->propertiesAreValid()) {
        messageDlg(ErrorMsg(windowTitle(), m_page->propertiesErrorMsg()), this);
        return QDialog::Rejected;
    }
    m_page->applyChanges(m_pageLayer);
    m_pageLayer->needRedraw(render::RedrawContent);
    return result;
}

void LayerPropertiesDialog::apply()
{
    if (!m_layer)
        return;
    m_properties->setShowUniformly(m_uniform->isChecked());
    // The style is stored even while uniform display is off, so it is there when the box is ticked
    // again; a null style keeps the old one.
    if (m_styles->style())
        m_properties->setUniformStyle(m_styles->style());
    render::VisibilityConstraints constraints;
    constraints.setEnabled(m_zoomLimited->isChecked());
    constraints.setZoomMin(m_zoomMin->value());
    constraints.setZoomMax(m_zoomMax->value());
    m_properties->setVisibilityConstraints(constraints);
    m_properties->setOpacity(m_opacity->value());
    // The label page writes into the same object, so it must run before the clone below; what is
    // set later would miss the layer.
    m_labels->apply(*m_properties);
    m_layer->setHotLink(m_hotLink->currentData().toString());
    // The layer takes a copy, so a later apply() does not change what a drawing pass holds.
    m_layer->setProperties(m_properties->clone());
    m_layer->needRedraw(1);
}

namespace {

// The units of the catalogue for the codes; those it lacks are left out.
void fillUnits(QComboBox *box, std::initializer_list<cs::LinearUnit::MIUnitCode> codes, const cs::LinearUnit &current)
{
    // The unit code travels as item data because rows can be missing: without Millimeters, Meters
    // would sit in row 1 instead of 2.
    for (const cs::LinearUnit::MIUnitCode code : codes) {
        try {
            const cs::LinearUnit unit = cs::LinearUnitValue(1.0, code).unit();
            const QString text = !unit.description().isEmpty() ? unit.description()
                                 : !unit.localizedName().isEmpty() ? unit.localizedName()
                                                                    : unit.name();
            box->addItem(text, int(code));
            if (unit.isEqual(current))
                box->setCurrentIndex(box->count() - 1);
        } catch (const cs::UnknownUnitException &) {
        }
    }
}

cs::LinearUnit chosenUnit(const QComboBox *box)
{
    // An empty box, as when no code was known, gives a default unit.
    if (box->currentIndex() < 0)
        return {};
    try {
        return cs::LinearUnitValue(1.0, cs::LinearUnit::MIUnitCode(box->currentData().toInt())).unit();
    } catch (const cs::UnknownUnitException &) {
        return {};
    }
}

} // namespace

MapPropertiesDialog::MapPropertiesDialog(MapView *view, QWidget *parent) : AnsweredDialog(parent), m_view(view)
{
    using Unit = cs::LinearUnit;
    setWindowTitle(tr("Свойства карты"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // Without a view the dialog shows default values, and apply() has nowhere to write them.
    const render::MapProperties properties = view ? view->mapProperties() : render::MapProperties();
    m_distance = new QComboBox(this);
    fillUnits(m_distance,
              {Unit::Millimeters, Unit::Centimeters, Unit::Meters, Unit::Kilometers, Unit::Inches, Unit::Feet,
               Unit::SurveyFeet, Unit::Yards, Unit::Miles, Unit::NauticalMiles, Unit::Links, Unit::Chains,
               Unit::Rods},
              properties.mapCalcUnits().distanceUnit());
    m_area = new QComboBox(this);
    fillUnits(m_area,
              {Unit::SquareMillimeters, Unit::SquareCentimeters, Unit::SquareMeters, Unit::Hectares,
               Unit::SquareKilometers, Unit::SquareInches, Unit::SquareFeet, Unit::SquareSurveyFeet,
               Unit::SquareYards, Unit::Acres, Unit::SquareMiles, Unit::SquareNauticalMiles},
              properties.mapCalcUnits().areaUnit());
    m_decimals = new QSpinBox(this);
    // A larger stored value is shown as 12, and apply() then writes 12 back.
    m_decimals->setRange(0, 12);
    m_decimals->setValue(properties.distanceDigitsAfterPoint());
    form->addRow(tr("Единицы расстояний"), m_distance);
    form->addRow(tr("Единицы площадей"), m_area);
    form->addRow(tr("Знаков после запятой"), m_decimals);
    addButtons(this, layout);
}

MapPropertiesDialog::~MapPropertiesDialog() = default;

void MapPropertiesDialog::apply()
{
    // The properties are built new from the three controls, the units being looked up again by
    // their stored codes.
    if (m_view)
        m_view->setMapProperties(
            render::MapProperties(cs::MapCalcUnits(chosenUnit(m_distance), chosenUnit(m_area)), m_decimals->value()));
}

} // namespace norvia::gui
