/*
 * Lets the user pick the side a drawing is seen from, its quarter turn and its coordinate system.
 * Reading a definition with operator<< opens the model, then resetLayout builds a preview box for
 * each direction worth offering, and makeCurrent marks one of them. That box holds the rotation
 * code: the selector writes into it, and operator>> reads it back together with m_coordSystem. The
 * boxes render from m_model and have to be deleted before it is replaced or destroyed. openModel,
 * resetLayout and updateView must run in that order.
 */
#include <norvia/drawings/DwgDgnDataSourceWidget.h>

#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/DwgDgnFileDefinition.h>
#include <norvia/drawings/DwgDgnGeoServices.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/SettingsPageDialog.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace norvia::drawings {

namespace {

// Compared with the parts of a unit-length diagonal, so flatness is relative to the model's size:
// extents of 1000 x 500 x 0.01 give about 0.000009 for z, which counts as flat.
constexpr double FlatThreshold = 1e-4;
const char *const DefaultCode = "XYZ0";

// One preview to offer: an untranslated title, the starting code and a grid cell. The first three
// characters of the code choose the axes and the fourth is the digit of the quarter turn, 0 in
// these tables.
struct Viewport
{
    const char *title;
    const char *code;
    int row;
    int column;
};

// The titles are looked up under the widget's context.
const Viewport AllSix[] = {{QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Спереди"), "XZy0", 0, 0},
                           {QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Сверху"), "XYZ0", 1, 0},
                           {QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Слева"), "yZx0", 0, 1},
                           {QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Справа"), "YZX0", 1, 1},
                           {QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Сзади"), "xZY0", 0, 2},
                           {QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Снизу"), "Xyz0", 1, 2}};
// The pairs stack in one column and borrow their titles by index, so the order of AllSix must
// match the codes repeated here: index 0 goes with XZy0 and index 4 with xZY0.
const Viewport FrontBack[] = {{AllSix[0].title, "XZy0", 0, 0}, {AllSix[4].title, "xZY0", 1, 0}};
const Viewport LeftRight[] = {{AllSix[2].title, "yZx0", 0, 0}, {AllSix[3].title, "YZX0", 1, 0}};
const Viewport TopBottom[] = {{AllSix[1].title, "XYZ0", 0, 0}, {AllSix[5].title, "Xyz0", 1, 0}};

QString trWidget(const char *text)
{
    return QCoreApplication::translate("norvia::drawings::DwgDgnDataSourceWidget", text);
}

} // namespace

// ---- the preview of one direction

DwgDgnOrientationBoxWidget::DwgDgnOrientationBoxWidget(QWidget *parent)
    : QGroupBox(parent), m_code(AxisRotationCode::fromString(QLatin1String(DefaultCode))), m_preview(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    m_preview->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_preview->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_preview);
}

void DwgDgnOrientationBoxWidget::setRasterizer(const DwgDgnRasterizer &rasterizer)
{
    m_rasterizer = rasterizer;
    m_rasterizer.setDeviceSize(1000, 1000);
    m_rasterizer.initWorldToViewplaneTransformFromString(m_code);
    updateImage();
}

void DwgDgnOrientationBoxWidget::setAxisRotationString(const AxisRotationCode &code)
{
    // An equal code ends here, without a signal or a render. A new one is kept even while there is
    // no view, and setRasterizer applies it later.
    if (code == m_code)
        return;
    m_code = code;
    if (m_rasterizer.view())
        m_rasterizer.initWorldToViewplaneTransformFromString(m_code);
    emit changed();
    updateImage();
}

void DwgDgnOrientationBoxWidget::updateImage()
{
    if (!m_rasterizer.view())
        return;
    // The whole drawing as this direction sees it, with a margin for its edges.
    const QRectF whole = m_rasterizer.bounds();
    // Five percent of the longer side goes on all four edges: bounds of 200 x 100 get a margin of
    // 10 and are rendered as 220 x 120.
    const double margin = std::max(whole.width(), whole.height()) * 0.05;
    m_image = m_rasterizer.renderRegion(whole.adjusted(-margin, -margin, margin, margin), QSize(1000, 1000));
    showImage();
}

void DwgDgnOrientationBoxWidget::showImage()
{
    if (m_image.isNull())
        return;
    // Before the dialog lays it out the label has no size of its own yet.
    const QSize room = m_preview->isVisible() && m_preview->width() > 10 ? m_preview->size() : QSize(150, 150);
    // Scaling starts from the kept full-size image each time, so repeated resizing does not wear
    // the picture down and needs no new render.
    m_preview->setPixmap(QPixmap::fromImage(m_image).scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DwgDgnOrientationBoxWidget::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    showImage();
}

// QGroupBox::setChecked is not virtual, so a user's click toggles the box without passing here.
// The folding follows when the clicked signal leads to makeCurrent, which calls this method on the
// boxes.
void DwgDgnOrientationBoxWidget::setChecked(bool checked)
{
    QGroupBox::setChecked(checked);
    if (m_autoCollapse)
        setCollapsed(!checked);
}

void DwgDgnOrientationBoxWidget::setCollapsed(bool collapsed)
{
    m_preview->setVisible(!collapsed);
    if (!collapsed) {
        setMaximumHeight(std::numeric_limits<int>::max());
        return;
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    setMaximumHeight(2 * label.bottom());
}

bool DwgDgnOrientationBoxWidget::isCollapsed() const
{
    // isHidden and not !isVisible, because a preview that only waits for its dialog to open is not
    // collapsed.
    return !m_preview || m_preview->isHidden();
}

// ---- quarter turns

DwgDgnRotationSelector::DwgDgnRotationSelector(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    // The buttons form a cross with 0 on the right, and the numbers grow clockwise: 1 below, 2 on
    // the left, 3 on top.
    const struct
    {
        int direction, row, column;
    } places[] = {{3, 0, 1}, {2, 1, 0}, {0, 1, 2}, {1, 2, 1}};
    for (const auto &place : places) {
        auto *button = new QRadioButton(this);
        button->setChecked(place.direction == m_direction);
        m_buttons.addButton(button, place.direction);
        grid->addWidget(button, place.row, place.column);
    }
    connect(&m_buttons, &QButtonGroup::idClicked, this, &DwgDgnRotationSelector::selected);
}

void DwgDgnRotationSelector::setDirection(int direction)
{
    // click() takes the same path as the user's mouse, so a changed direction is announced through
    // selected. Values outside 0 to 3 are ignored.
    if (QAbstractButton *button = direction >= 0 && direction <= 3 ? m_buttons.button(direction) : nullptr)
        button->click();
}

void DwgDgnRotationSelector::selected(int direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    emit changed();
    emit changed(direction);
}

// ---- the widget

DwgDgnDataSourceWidget::DwgDgnDataSourceWidget(QWidget *parent)
    : QWidget(parent), m_library(DwgDgn_getCreatedSystemInterface())
{
    if (!m_library)
        throw std::logic_error(trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget",
                                                          "Подсистема DWG-DGN не инициализирована"))
                                   .toStdString());
    setWindowTitle(gui::BaseMsg::DefaultTitle);
}

// Left to QWidget, the boxes would be deleted as its children, which happens only after members
// such as m_model are gone.
DwgDgnDataSourceWidget::~DwgDgnDataSourceWidget()
{
    // The previews' views go before the model they were made of.
    qDeleteAll(m_boxes);
    m_boxes.clear();
}

bool DwgDgnDataSourceWidget::canAccept(const dp::JsonDefinition &definition)
{
    return dp::JsonController::openWith(definition) == QLatin1String("DwgDgnFileProvider");
}

void DwgDgnDataSourceWidget::openModel(const DwgDgnFileDefinition &definition)
{
    // Loaded into a local first: if this fails or throws, the previous model and its previews stay
    // as they were. The widget, passed as parent, owns the mapped file of a DGN model.
    DwgDgn::UniquePtr<DwgDgn::Model> model = definition.loadSource(*m_library, this);
    if (!model)
        throw DwgDgnErrorHandler().collect().exception().assignMessage(QString());
    qDeleteAll(m_boxes);
    m_boxes.clear();
    m_current = nullptr;
    m_model = std::move(model);
    DwgDgnGeoServices services;
    services.setCoordSystem(definition.coordSystem());
    // True means that the definition or the model supplied a system, and the widget is disabled.
    // With the fallback made from the units it is enabled, so that the user can choose a system.
    setEnabled(!services.readBestOrvex(*m_model));
    // A failure to read the geodata is only logged; the drawing still opens.
    services.logTraceException();
    m_coordSystem = services.coordSystem();
}

DwgDgnDataSourceWidget &DwgDgnDataSourceWidget::operator<<(const dp::JsonDefinition &json)
{
    const std::shared_ptr<DwgDgnFileDefinition> definition = fileDefinitionFromJson(json);
    // Refused before the library sees it.
    if (!definition)
        throw DwgDgnErrorHandler(
            trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Некорректный формат файла")))
            .exception();
    openModel(*definition);
    AxisRotationCode given;
    resetLayout(readAxisRotationCode(json.object(), given) ? given : AxisRotationCode());
    updateView();
    return *this;
}

DwgDgnDataSourceWidget &DwgDgnDataSourceWidget::operator<<(const DwgDgnFileDefinition &definition)
{
    openModel(definition);
    resetLayout(definition.axisRotationCode());
    updateView();
    return *this;
}

const DwgDgnDataSourceWidget &DwgDgnDataSourceWidget::operator>>(dp::JsonDefinition &definition) const
{
    writeAxisRotationCode(definition.object(), axisRotationCode());
    dp::JsonController::setPrj(definition, m_coordSystem ? m_coordSystem->prjStr() : QString());
    return *this;
}

const DwgDgnDataSourceWidget &DwgDgnDataSourceWidget::operator>>(DwgDgnFileDefinition &definition) const
{
    definition.setCoordSystem(m_coordSystem);
    definition.setAxisRotationCode(axisRotationCode());
    return *this;
}

AxisRotationCode DwgDgnDataSourceWidget::axisRotationCode() const
{
    return m_current ? m_current->axisRotationString() : AxisRotationCode::fromString(QLatin1String(DefaultCode));
}

void DwgDgnDataSourceWidget::setAxisRotationCode(const AxisRotationCode &code)
{
    if (m_current)
        m_current->setAxisRotationString(code);
}

// Gives the direction of the extents' diagonal as a vector of length 1: extents of 300 x 400 x 0
// have the length 500 and give (0.6, 0.8, 0). Returns false, leaving delta alone, when there is no
// model or it has no extents.
bool DwgDgnDataSourceWidget::calculateExtentsDelta(vmath::vec3<double> &delta) const
{
    DwgDgn::Extents3d extents;
    if (!m_model || !m_model->getExtents(extents))
        return false;
    const vmath::vec3<double> size{extents.maxX - extents.minX, extents.maxY - extents.minY,
                                   extents.maxZ - extents.minZ};
    const double length = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    delta = {size.x / length, size.y / length, size.z / length};
    return true;
}

// Deletes the child widgets at once, so it must not be called from a slot that one of them
// triggered.
void DwgDgnDataSourceWidget::resetLayout(const AxisRotationCode &wanted)
{
    // The previews first (their views go before the model), then the controls row.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    m_current = nullptr;
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_selector = nullptr;
    m_systemLabel = nullptr;
    // A widget holds one layout, and a new one is not installed while the old is there.
    delete layout();
    auto *grid = new QGridLayout(this);

    vmath::vec3<double> d;
    const bool known = calculateExtentsDelta(d);
    // Two separate tests, because a model without any size gives 0/0 in calculateExtentsDelta: the
    // resulting NaN fails both, no pair matches and all six views are shown.
    const auto thin = [](double v) { return v < FlatThreshold; };
    const auto thick = [](double v) { return v >= FlatThreshold; };
    const Viewport *begin = std::begin(AllSix), *end = std::end(AllSix);
    bool pair = true;
    // A flat model is offered only from its two faces: extents of 0 x 400 x 300 give (0, 0.8,
    // 0.6), thin in x, so left and right are shown. A model thin in two directions gets all six.
    if (known && thin(d.x) && thick(d.y) && thick(d.z)) {
        begin = std::begin(LeftRight), end = std::end(LeftRight);
    } else if (known && thick(d.x) && thick(d.z) && thin(d.y)) {
        begin = std::begin(FrontBack), end = std::end(FrontBack);
    } else if (known && thick(d.x) && thick(d.y) && thin(d.z)) {
        begin = std::begin(TopBottom), end = std::end(TopBottom);
    } else {
        pair = false;
    }
    for (const Viewport *v = begin; v != end; ++v)
        newViewport(QLatin1String(v->code), trWidget(v->title), pair, v->row, v->column);
    grid->addLayout(newCoordSystemControlsLayout(), grid->rowCount() + 1, 0, 1, grid->columnCount());

    // A code that came in stays, when one of the views shows its axes; else
    // the view from above, else the first of the pair.
    DwgDgnOrientationBoxWidget *chosen = nullptr;
    // Only the axes are compared, with case, and the turn is left out: a wanted YZX2 finds the box
    // made with YZX0, which then takes over the full code.
    for (DwgDgnOrientationBoxWidget *box : qAsConst(m_boxes))
        if (box->axisRotationString().toString().left(3) == wanted.toString().left(3))
            chosen = box;
    if (chosen) {
        chosen->setAxisRotationString(wanted);
    } else {
        for (DwgDgnOrientationBoxWidget *box : qAsConst(m_boxes))
            if (box->axisRotationString().toString() == QLatin1String(DefaultCode))
                chosen = box;
    }
    if (!chosen && !m_boxes.isEmpty())
        chosen = m_boxes.first();
    makeCurrent(chosen);
}

// Needs the grid from resetLayout and a loaded model. The box is a child of the widget, yet
// m_boxes lists it so that it can be deleted ahead of the model.
DwgDgnOrientationBoxWidget *DwgDgnDataSourceWidget::newViewport(const QString &code, const QString &title,
                                                                bool autoCollapse, int row, int column)
{
    auto *box = new DwgDgnOrientationBoxWidget(this);
    box->setRasterizer(DwgDgnRasterizer::createFromModel(m_model.get()));
    box->setTitle(title);
    box->setAxisRotationString(AxisRotationCode::fromString(code));
    box->setCheckable(true);
    box->setAutoCollapse(autoCollapse);
    box->setChecked(false);
    connect(box, &QGroupBox::clicked, this, &DwgDgnDataSourceWidget::selectClickedViewport);
    static_cast<QGridLayout *>(layout())->addWidget(box, row, column);
    m_boxes.append(box);
    return box;
}

// The widgets made here are direct children of this one, which is how resetLayout finds and
// deletes them. The row itself gets its owner when the caller adds it to the grid.
QLayout *DwgDgnDataSourceWidget::newCoordSystemControlsLayout()
{
    auto *row = new QHBoxLayout;
    row->addWidget(
        new QLabel(trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Поворот чертежа: ")), this));
    m_selector = new DwgDgnRotationSelector(this);
    connect(m_selector, QOverload<int>::of(&DwgDgnRotationSelector::changed), this,
            &DwgDgnDataSourceWidget::changeRotation);
    row->addWidget(m_selector);
    m_systemLabel = new QLabel(
        trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Координатная система:")), this);
    m_systemLabel->setObjectName(QStringLiteral("OrvexLabel"));
    row->addWidget(m_systemLabel, 1);
    auto *choose =
        new QPushButton(QIcon::fromTheme(QStringLiteral("orvex_edit")),
                        trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Выбор...")), this);
    connect(choose, &QPushButton::clicked, this, &DwgDgnDataSourceWidget::chooseCoordSystem);
    row->addWidget(choose);
    return row;
}

void DwgDgnDataSourceWidget::makeCurrent(DwgDgnOrientationBoxWidget *box)
{
    for (DwgDgnOrientationBoxWidget *other : qAsConst(m_boxes))
        other->setChecked(other == box);
    // Set before the selector is touched, because setDirection can lead to changeRotation, which
    // writes into m_current. Going from XZy2 to a box with YZX0 would otherwise reset the turn of
    // the box being left.
    m_current = box;
    const int turns = box ? box->axisRotationString().at(3) - '0' : 0;
    if (m_selector)
        m_selector->setDirection(turns);
}

void DwgDgnDataSourceWidget::selectClickedViewport()
{
    auto *clicked = qobject_cast<DwgDgnOrientationBoxWidget *>(sender());
    // A click on the current box unticks it, and makeCurrent ticks it again, so one box stays
    // chosen.
    makeCurrent(clicked ? clicked : m_current);
}

void DwgDgnDataSourceWidget::changeRotation(int direction)
{
    if (!m_current)
        return;
    QString code = m_current->axisRotationString().toString();
    // Wraps any number of turns into 0 to 3, negative ones too: 5 becomes 1 and -1 becomes 3, so
    // XZy0 turns into XZy3.
    code[3] = QLatin1Char(char('0' + ((direction % 4) + 4) % 4));
    m_current->setAxisRotationString(AxisRotationCode::fromString(code));
}

void DwgDgnDataSourceWidget::chooseCoordSystem()
{
    gui::ChooseCoordSystemDialog dialog(m_coordSystem, this);
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return;
    m_coordSystem = dialog.chosenCoordSystem();
    // Only the label depends on the system, so the previews are not rendered again.
    updateView();
}

void DwgDgnDataSourceWidget::updateView()
{
    if (m_systemLabel)
        m_systemLabel->setText(
            trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "Координатная система: %0"))
                .arg(m_coordSystem ? m_coordSystem->description()
                                   : trWidget(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnDataSourceWidget", "(нет)"))));
}

// ---- the dialog

bool DwgDgnDialogExtension::canAccept(const dp::JsonDefinition &definition) const
{
    return DwgDgnDataSourceWidget::canAccept(definition);
}

int DwgDgnDialogExtension::showModal(dp::JsonDefinition &definition, Gui *, QWidget *parent)
{
    return gui::showSettingsPage<DwgDgnDataSourceWidget>(definition, parent);
}

} // namespace norvia::drawings
