/*
 * Shows the measures and coordinates of one map object in a panel that cannot be edited.
 * create_impl finds the layer through the item's parent, gives the panel its units, digits and
 * object key, and then calls setGeometry, which fills the panel through init_impl. There
 * setupUiVisibility first picks the fields that suit the object's localization. Bounds, centre,
 * length, area, scales and icon are then asked of the layer's map by key, while points, texts,
 * vectors and mixed objects give their coordinates themselves. The order matters, since init_impl
 * reads what was set before it and fills nothing without a layer.
 */
#include "PanoramaItemProperties.h"

#include "PanoramaData.h"
#include "PanoramaLayer.h"

#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/MapFeatureItem.h>
#include <norvia/geometry/ViewTransform.h>
#include <norvia/render/MapProperties.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <array>

namespace norvia::gui {

namespace {

using geometry::PanoramaGeometry;

// True for lines (0) and areas (1), the kinds shown with bounds, a centre and a part count; the
// others (2 to 5) show their own coordinates instead.
bool isLinear(int local) { return local == 0 || local == 1; }

QString unitText(const cs::LinearUnit &unit)
{
    return unit.localizedName().isEmpty() ? unit.name() : unit.localizedName();
}

// A unit's factor to the metre (or the square metre); 1 for a unit not set.
double toBase(const cs::LinearUnit &unit)
{
    // The result is used as a divisor, so a zero or negative factor is replaced by 1 as well. With
    // a factor of 1000, 2500 m becomes 2.5; with the substitute 1 it stays 2500.
    return unit.isValid() && unit.conversion() > 0 ? unit.conversion() : 1.0;
}

// Not read-only yet: the constructor's closing onEditableChanged() call sees to that, and it
// reaches only the fields listed in numberFields().
CoordinateLineEdit *coordinateField(QWidget *parent)
{
    auto *edit = new CoordinateLineEdit(parent);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->setMinimumWidth(150);
    return edit;
}

QLineEdit *textField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setReadOnly(true);
    return edit;
}

// A label, a value and a unit label in a row.
QHBoxLayout *valueRow(QLabel *label, QLineEdit *value, QLabel *unit)
{
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(value);
    if (unit)
        row->addWidget(unit);
    return row;
}

} // namespace

// Builds every group and field once, whatever the object's kind; setupUiVisibility later hides
// what does not apply. The widget pointers have no initial value in the class, so each must be
// assigned here before a method that walks over the fields runs.
PanoramaGeometryInformationWidget::PanoramaGeometryInformationWidget(QWidget *parent)
    : TypedGeometryInformation<PanoramaGeometry>(parent)
{
    resize(554, 510);
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QVBoxLayout(this);

    m_groupBoundingBox = new QGroupBox(tr("Границы геометрии"), this);
    m_groupBoundingBox->setObjectName(QStringLiteral("groupBoundingBox"));
    auto *bounds = new QGridLayout(m_groupBoundingBox);
    m_boundX1 = coordinateField(m_groupBoundingBox);
    m_boundY1 = coordinateField(m_groupBoundingBox);
    m_boundX2 = coordinateField(m_groupBoundingBox);
    m_boundY2 = coordinateField(m_groupBoundingBox);
    m_boundUnitLabel = new QLabel(QStringLiteral("TextLabel"), m_groupBoundingBox);
    const std::array<std::pair<const char *, CoordinateLineEdit *>, 4> corners{
        {{"Xmin:", m_boundX1}, {"Ymin:", m_boundY1}, {"Xmax:", m_boundX2}, {"Ymax:", m_boundY2}}};
    // The row is i % 2 and the column i / 2, so the grid fills by columns: Xmin (0, 0), Ymin (1,
    // 0), Xmax (0, 1), Ymax (1, 1). Column 2 is left for the shared unit label.
    for (std::size_t i = 0; i < corners.size(); ++i)
        bounds->addLayout(valueRow(new QLabel(QString::fromLatin1(corners[i].first), m_groupBoundingBox),
                                   corners[i].second, nullptr),
                          int(i % 2), int(i / 2));
    bounds->addWidget(m_boundUnitLabel, 0, 2);
    layout->addWidget(m_groupBoundingBox);

    m_groupCenter = new QGroupBox(tr("Центр"), this);
    m_groupCenter->setObjectName(QStringLiteral("groupCenter"));
    auto *centre = new QGridLayout(m_groupCenter);
    const auto label = [this](const QString &text) { return new QLabel(text, m_groupCenter); };
    m_x1Label = label(QStringLiteral("X1:"));
    m_x2Label = label(QStringLiteral("X2:"));
    m_y1Label = label(QStringLiteral("Y1:"));
    m_y2Label = label(QStringLiteral("Y2:"));
    m_x1Value = coordinateField(m_groupCenter);
    m_x2Value = coordinateField(m_groupCenter);
    m_y1Value = coordinateField(m_groupCenter);
    m_y2Value = coordinateField(m_groupCenter);
    m_unitLabel1 = label(QStringLiteral("TextLabel"));
    m_unitLabel2 = label(QStringLiteral("TextLabel"));
    m_unitLabel3 = label(QStringLiteral("TextLabel"));
    m_unitLabel4 = label(QStringLiteral("TextLabel"));
    centre->addLayout(valueRow(m_x1Label, m_x1Value, m_unitLabel1), 0, 0);
    centre->addLayout(valueRow(m_x2Label, m_x2Value, m_unitLabel3), 1, 0);
    centre->addLayout(valueRow(m_y1Label, m_y1Value, m_unitLabel2), 0, 1);
    centre->addLayout(valueRow(m_y2Label, m_y2Value, m_unitLabel4), 1, 1);
    layout->addWidget(m_groupCenter);

    m_groupMeasure = new QGroupBox(this);
    m_groupMeasure->setObjectName(QStringLiteral("groupMeasure"));
    auto *measure = new QGridLayout(m_groupMeasure);
    m_collectionSizeLabel = new QLabel(tr("Количество полигонов:"), m_groupMeasure);
    m_collectionSizeValue = textField(m_groupMeasure);
    m_segmentCountLabel = new QLabel(tr("Количество сегментов:"), m_groupMeasure);
    m_segmentCountValue = textField(m_groupMeasure);
    m_lenLabel = new QLabel(tr("Периметр:"), m_groupMeasure);
    m_lenValue = coordinateField(m_groupMeasure);
    m_lenUnitLabel = new QLabel(QStringLiteral("TextLabel"), m_groupMeasure);
    m_areaLabel = new QLabel(tr("Площадь:"), m_groupMeasure);
    m_areaValue = coordinateField(m_groupMeasure);
    m_areaUnitLabel = new QLabel(QStringLiteral("TextLabel"), m_groupMeasure);
    measure->addWidget(m_collectionSizeLabel, 0, 0);
    measure->addWidget(m_collectionSizeValue, 0, 1);
    measure->addWidget(m_segmentCountLabel, 1, 0);
    measure->addWidget(m_segmentCountValue, 1, 1);
    measure->addWidget(m_lenLabel, 2, 0);
    measure->addWidget(m_lenValue, 2, 1);
    measure->addWidget(m_lenUnitLabel, 2, 3);
    measure->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 5);
    measure->addWidget(m_areaLabel, 3, 0);
    measure->addWidget(m_areaValue, 3, 1);
    measure->addWidget(m_areaUnitLabel, 3, 3);
    layout->addWidget(m_groupMeasure);

    m_groupVisibleRange = new QGroupBox(tr("Диапазон видимости"), this);
    m_groupVisibleRange->setObjectName(QStringLiteral("groupVisibleRange"));
    auto *range = new QHBoxLayout(m_groupVisibleRange);
    m_rangeLowEdit = textField(m_groupVisibleRange);
    m_rangeHighEdit = textField(m_groupVisibleRange);
    range->addLayout(valueRow(new QLabel(tr("От:"), m_groupVisibleRange), m_rangeLowEdit, nullptr));
    range->addLayout(valueRow(new QLabel(tr("До:"), m_groupVisibleRange), m_rangeHighEdit, nullptr));
    layout->addWidget(m_groupVisibleRange);

    m_groupStyle = new QGroupBox(tr("Вид"), this);
    m_groupStyle->setObjectName(QStringLiteral("groupStyle"));
    auto *style = new QHBoxLayout(m_groupStyle);
    style->setContentsMargins(0, 0, 0, 0);
    m_imgExample = new QLabel(m_groupStyle);
    m_imgExample->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_imgExample->setMinimumSize(64, 64);
    style->addWidget(m_imgExample);
    layout->addWidget(m_groupStyle);

    const std::pair<QObject *, const char *> names[] = {
        {m_x1Label, "x1Label"}, {m_y1Label, "y1Label"}, {m_x1Value, "x1Value"}, {m_y1Value, "y1Value"},
        {m_x2Value, "x2Value"}, {m_y2Value, "y2Value"}, {m_boundX1, "boundX1"}, {m_boundY1, "boundY1"},
        {m_boundX2, "boundX2"}, {m_boundY2, "boundY2"}, {m_collectionSizeLabel, "collectionSizeLabel"},
        {m_collectionSizeValue, "collectionSizeValue"}, {m_segmentCountValue, "segmentCountValue"},
        {m_lenLabel, "lenLabel"}, {m_lenValue, "lenValue"}, {m_areaValue, "areaValue"},
        {m_rangeLowEdit, "rangeLowEdit"}, {m_rangeHighEdit, "rangeHighEdit"}, {m_imgExample, "imgExample"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    // Called last because it walks over all the fields. A virtual call in a constructor runs this
    // class's version, not one of a derived class.
    onEditableChanged();
}

PanoramaGeometryInformationWidget::~PanoramaGeometryInformationWidget() = default;

// Must come before setGeometry, whose init_impl needs both values; a negative key, like the
// initial -1, leaves the panel unfilled. The layer is not owned, so it has to stay alive while the
// panel may ask it for values.
void PanoramaGeometryInformationWidget::setSourceObject(render::PanoramaLayer *layer, long key)
{
    m_layer = layer;
    m_key = qint32(key);
}

void PanoramaGeometryInformationWidget::setDistanceDigitsAfterPoint(int digits)
{
    m_digits = digits;
    onDistanceDigitsAfterPointChanged();
}

// The fields that hold numbers with decimals. A new CoordinateLineEdit has to be added here, or it
// gets neither the number of decimals nor, through allFields(), the read-only state.
QVector<CoordinateLineEdit *> PanoramaGeometryInformationWidget::numberFields() const
{
    return {m_boundX1, m_boundY1, m_boundX2, m_boundY2, m_x1Value, m_x2Value,
            m_y1Value, m_y2Value, m_lenValue, m_areaValue};
}

QVector<QLineEdit *> PanoramaGeometryInformationWidget::allFields() const
{
    QVector<QLineEdit *> fields{m_collectionSizeValue, m_segmentCountValue, m_rangeLowEdit, m_rangeHighEdit};
    for (CoordinateLineEdit *field : numberFields())
        fields.append(field);
    return fields;
}

void PanoramaGeometryInformationWidget::onEditableChanged()
{
    // An information panel: nothing in it is ever edited.
    for (QLineEdit *field : allFields())
        field->setReadOnly(true);
}

void PanoramaGeometryInformationWidget::onDistanceDigitsAfterPointChanged()
{
    for (CoordinateLineEdit *field : numberFields())
        field->setDecimals(m_digits);
}

void PanoramaGeometryInformationWidget::onUnitChanged()
{
    const QString coord = unitText(showUnits().coordUnit());
    for (QLabel *unit : {m_unitLabel1, m_unitLabel2, m_unitLabel3, m_unitLabel4, m_boundUnitLabel})
        unit->setText(coord);
    m_lenUnitLabel->setText(unitText(showUnits().distanceUnit()));
    m_areaUnitLabel->setText(unitText(showUnits().areaUnit()));
}

// Picks the fields by localization: lines and areas get bounds, centre and part count, points and
// texts one coordinate pair, vectors and mixed objects two. Lines, areas and vectors also get the
// measures. Without a geometry the panel keeps its present layout.
void PanoramaGeometryInformationWidget::setupUiVisibility()
{
    const std::shared_ptr<PanoramaGeometry> kit = typedGeometry();
    if (!kit)
        return;
    const int local = kit->localization();
    m_groupBoundingBox->setVisible(isLinear(local));
    m_groupCenter->setTitle(isLinear(local) ? QObject::tr("Центр") : QObject::tr("Координаты"));
    // Vectors (4) and mixed objects (5) are shown by a start and an end point. With a single pair
    // the labels lose their number: X and Y instead of X1 and Y1.
    const bool secondPoint = local > 3;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_x2Label, m_x2Value, m_unitLabel3, m_y2Label, m_y2Value,
                                                            m_unitLabel4})
        widget->setVisible(secondPoint);
    m_x1Label->setText(secondPoint ? QStringLiteral("X1:") : QStringLiteral("X:"));
    m_y1Label->setText(secondPoint ? QStringLiteral("Y1:") : QStringLiteral("Y:"));
    m_groupMeasure->setVisible(local == 0 || local == 1 || local == 4);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_areaLabel, m_areaValue, m_areaUnitLabel})
        widget->setVisible(local != 0 && local != 4);
    m_lenLabel->setText(local == 0 || local == 4 ? QObject::tr("Длина:") : QObject::tr("Периметр:"));
    m_collectionSizeLabel->setVisible(isLinear(local));
    m_collectionSizeValue->setVisible(isLinear(local));
    m_collectionSizeLabel->setText(local == 0 ? QObject::tr("Количество линий:")
                                              : QObject::tr("Количество полигонов:"));
    // Only lines show a segment count; init_impl fills it under the same condition, so the two
    // must be changed together.
    m_segmentCountLabel->setVisible(local == 0);
    m_segmentCountValue->setVisible(local == 0);
}

void PanoramaGeometryInformationWidget::init_impl()
{
    const std::shared_ptr<PanoramaGeometry> kit = typedGeometry();
    if (!kit || !m_layer || m_key < 0 || !m_layer->panoramaObject())
        return;
    PanoramaInterface *map = m_layer->panoramaObject()->panoramaInterface();
    if (!map)
        return;
    // Keeps the setters below from setting off the fields' signals. The matching call is the
    // method's last line, and no return may come between them, or the child widgets would stay
    // silent.
    blockSignalsForChildWidgets(true);
    setupUiVisibility();
    const int local = kit->localization();
    // Degrees are no multiple of the metre, so for them the map is asked for degree values
    // outright and `scale` stays 1. For a unit of 1000 m `scale` is 0.001, and 5000 m is shown as
    // 5.
    const bool degrees = showUnits().coordUnit().isDegree();
    // The kit's plane values are metres; the panel shows the coordinate unit.
    const double scale = degrees ? 1.0 : 1.0 / toBase(showUnits().coordUnit());
    const auto showPoint = [](CoordinateLineEdit *x, CoordinateLineEdit *y, const QPointF &point) {
        x->setValue(point.x());
        y->setValue(point.y());
    };
    const auto *line = dynamic_cast<const geometry::LineStringImpl *>(kit.get());
    const auto *parts = dynamic_cast<const geometry::MultiLineStringImpl *>(kit.get());
    if (isLinear(local)) {
        const QRectF bounds = degrees ? map->objectBoundingRectDegree(m_key)
                                      : [&] {
                                            const QRectF r = map->objectBoundingRect(m_key);
                                            return QRectF(r.topLeft() * scale, r.bottomRight() * scale);
                                        }();
        showPoint(m_boundX1, m_boundY1, bounds.topLeft());
        showPoint(m_boundX2, m_boundY2, bounds.bottomRight());
        showPoint(m_x1Value, m_y1Value, degrees ? map->objectCenterDegree(m_key) : map->objectCenter(m_key) * scale);
    } else if (const auto *point = dynamic_cast<const geometry::PointImpl *>(kit.get())) {
        // From this branch on, the geometry's own coordinates are shown as they are: `scale`
        // applies just to what the map returns in metres.
        showPoint(m_x1Value, m_y1Value, point->point());
    } else if (const auto *text = dynamic_cast<const geometry::TextImpl *>(kit.get())) {
        showPoint(m_x1Value, m_y1Value, text->startPoint());
    } else if (local == 4 && line && !line->constPoints().isEmpty()) {
        showPoint(m_x1Value, m_y1Value, line->constPoints().first());
        showPoint(m_x2Value, m_y2Value, line->constPoints().last());
    } else if (local == 5 && parts && parts->count() > 0) {
        // A mixed object is represented by its first polyline alone; an empty one leaves the point
        // fields as they were.
        const QPolygonF first = parts->polylineAt(0).points();
        if (!first.isEmpty()) {
            showPoint(m_x1Value, m_y1Value, first.first());
            showPoint(m_x2Value, m_y2Value, first.last());
        }
    }
    const QLocale locale;
    if (local == 0)
        if (const auto *linear = dynamic_cast<const geometry::PanoramaLinear *>(kit.get()))
            m_segmentCountValue->setText(locale.toString(linear->segmentCount()));
    if (isLinear(local)) {
        // Not a collection means a single line or polygon, hence the count of 1.
        const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(kit.get());
        m_collectionSizeValue->setText(collection ? locale.toString(collection->count()) : QStringLiteral("1"));
    }
    // The map measures in metres and square metres, so its results are divided by the unit's
    // factor: 50000 square metres at 10000 per unit gives 5.
    if (local == 1)
        m_areaValue->setValue(map->objectArea(m_key) / toBase(showUnits().areaUnit()));
    if (local == 0 || local == 1 || local == 4)
        m_lenValue->setValue(map->objectLength(m_key) / toBase(showUnits().distanceUnit()));
    const QPair<int, int> range = map->objectVisibilityRange(m_key);
    m_rangeLowEdit->setText(QStringLiteral("1:%1").arg(range.first));
    m_rangeHighEdit->setText(QStringLiteral("1:%1").arg(range.second));
    m_imgExample->setPixmap(map->getObjectIcon(m_key, m_imgExample->height()));
    blockSignalsForChildWidgets(false);
}

PanoramaItemPropertiesWidgetExtension::PanoramaItemPropertiesWidgetExtension(QObject *parent)
    : ItemPropertiesWidgetExtension(parent)
{
}

PanoramaItemPropertiesWidgetExtension::~PanoramaItemPropertiesWidgetExtension() = default;

// A panel made here has no layer and a key of -1, so init_impl fills nothing until
// setSourceObject() is called.
GeometryInformation *PanoramaItemPropertiesWidgetExtension::createGeometryWidget(QWidget *parent) const
{
    return new PanoramaGeometryInformationWidget(parent);
}

bool PanoramaItemPropertiesWidgetExtension::supports_impl(std::type_index type) const
{
    using namespace geometry;
    // Built once, on the first call. type_index compares exact types, so a new geometry class has
    // to be listed here to get the panel.
    static const std::array<std::type_index, 9> kinds{
        {typeid(PanoramaGeometry), typeid(PanoramaPoint), typeid(PanoramaPolygon), typeid(PanoramaMultiPolygon),
         typeid(PanoramaLine), typeid(PanoramaMultiLine), typeid(PanoramaVector), typeid(PanoramaMixed),
         typeid(PanoramaText)}};
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

// Finds the layer, prepares the panel and only then gives it the geometry, because setGeometry
// triggers the filling and a layer or key set afterwards would come too late for it.
ItemPropertiesWidget *PanoramaItemPropertiesWidgetExtension::create_impl(const ItemPtr &item,
                                                                        const render::MapProperties &mapProperties,
                                                                        const cs::LinearUnit &unit,
                                                                        const render::GeometryStyleManager &) const
{
    // A null item, another kind of item and a parent that is no Panorama layer all end in a null
    // layer, so the one test below covers them.
    const auto *featureItem = dynamic_cast<const MapFeatureItem *>(item.get());
    auto *layer = featureItem ? qobject_cast<render::PanoramaLayer *>(featureItem->parent()) : nullptr;
    if (!layer)
        return nullptr;
    // createGeometryWidget is virtual and returns the base type, so a derived extension may supply
    // another panel; then there is no page.
    auto *panel = dynamic_cast<PanoramaGeometryInformationWidget *>(createGeometryWidget(nullptr));
    if (!panel)
        return nullptr;
    // init_impl does not scale the coordinates it reads from a geometry, so their conversion to
    // the display unit has to happen here.
    const geometry::GeometryPtr shown = geometry::tryConvertGeomToView(item->geometry(), unit);
    // The coordinate unit comes from the caller, the calculation units from the map's properties.
    // Both are set before the geometry because init_impl reads showUnits() while filling.
    panel->setShowUnits(cs::MapUnits(unit, mapProperties.mapCalcUnits()));
    panel->setEditable(false);
    panel->setDistanceDigitsAfterPoint(mapProperties.distanceDigitsAfterPoint());
    bool converts = false;
    const dp::FeaturePtr &feature = featureItem->feature();
    const int key = feature ? feature->id().toInt(&converts) : 0;
    panel->setSourceObject(layer, converts ? key : 0);
    // setGeometry fills the panel through init_impl.
    panel->setGeometry(shown, item->geometry());
    return new ItemPropertiesWidget(panel, nullptr, nullptr);
}

} // namespace norvia::gui
