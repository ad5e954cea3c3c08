/*
 * Edits a text's start point, angle, characters and style in a panel and builds the changed
 * geometry from the fields. init_impl() fills the fields and remembers the initial values; these
 * decide later what counts as changed. transformedText() applies the fields to a copy of the shown
 * text, and the result, the bounding box and its fitting all rest on it. Sizes are measured with
 * the current style at one fixed font size, and their ratio to the initial measurement scales the
 * box. A scale factor from setBoundingBox() is kept as a property of the additional widget.
 */
#include <norvia/tabgui/TextGeometryInformationWidget.h>

#include "ui_TextGeometryInformationWidget.h"

#include "PaneSupport.h"

#include <norvia/geometry/RectRotated.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/ViewTransform.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>
#include <norvia/utils/Numbers.h>

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace norvia {

namespace {

using panes::ChildSignalsBlocked;
using panes::Precision;
// Old and new characters are both measured at this size; only the ratios of the results are used,
// so it does not set the size on the map.
constexpr double NaturalSizeFontSize = geometry::TextImpl::FittingFontSize;
constexpr double RadToDeg = 57.29577951308232;
const char *const ScaleSizeFactor = "scaleSizeFactor";
constexpr auto MoveRule = geometry::TextImpl::TransformInnerCallout;

bool fuzzyEqSize(const QSizeF &a, const QSizeF &b)
{
    return utils::fuzzyEq(a.width(), b.width(), Precision) && utils::fuzzyEq(a.height(), b.height(), Precision);
}

bool fuzzyEqRect(const QRectF &a, const QRectF &b)
{
    return utils::fuzzyEq(a.x(), b.x(), Precision) && utils::fuzzyEq(a.y(), b.y(), Precision)
        && fuzzyEqSize(a.size(), b.size());
}

} // namespace

TextGeometryInformationWidget::TextGeometryInformationWidget(QWidget *parent)
    : TypedGeometryInformation(parent)
    , m_ui(std::make_unique<Ui::TextGeometryInformationWidget>())
{
    m_ui->setupUi(this);
    // Negative input is allowed, so a turn can be entered either way round.
    m_ui->angleValue->setRange(-360, 360);
    m_ui->angleValue->setDecimals(3);
    // The value 1.0 means that the box was not scaled, and geometryIsChanged() compares with
    // exactly that.
    m_ui->widgetAdditional->setProperty(ScaleSizeFactor, 1.0);
    m_ui->widgetAdditional->hide();
    connect(m_ui->textStyleButton, &QPushButton::clicked, this, &TextGeometryInformationWidget::showTextStyleDialog);
    connect(m_ui->angleValue, &gui::DoubleSpinBox::textChanged, this, &TextGeometryInformationWidget::onGeometryChanged);
    connect(m_ui->textEditor, &QPlainTextEdit::textChanged, this, &TextGeometryInformationWidget::onTextChanged);
}

TextGeometryInformationWidget::~TextGeometryInformationWidget() = default;

QString TextGeometryInformationWidget::text() const
{
    return m_ui->textEditor->toPlainText();
}

bool TextGeometryInformationWidget::textChanged() const
{
    const QString current = text();
    if (current != m_initialText)
        return true;
    // The characters can be the same while a style from the dialog gives them another size, and
    // that counts as a change too.
    return !fuzzyEqSize(m_styleData.textSize(current, NaturalSizeFontSize), m_initialTextSize);
}

double TextGeometryInformationWidget::scaleSizeFactor() const
{
    bool ok = false;
    const double f = m_ui->widgetAdditional->property(ScaleSizeFactor).toDouble(&ok);
    // A property that is missing or no number counts as no scaling.
    return ok ? f : 1.0;
}

QSizeF TextGeometryInformationWidget::scaleText(const QSizeF &newSize, const QSizeF &oldSize) const
{
    const auto shown = typedGeometry();
    if (!shown)
        return QSizeF();
    // Start from the stored box with the scaling of setBoundingBox() on it: a box of 40 by 10 with
    // the factor 2 gives 80 by 20.
    QSizeF base = shown->textSize();
    if (const double f = scaleSizeFactor(); f > 0)
        base *= f;
    // Text that was emptied or still measures the same keeps this box.
    if (newSize.width() == 0 || fuzzyEqSize(newSize, oldSize))
        return base;
    // An empty initial text has no width to follow: the box keeps its
    // height and the new text its proportions.
    if (oldSize.width() == 0 || !std::isfinite(oldSize.width()))
        return QSizeF(base.height() * newSize.width() / newSize.height(), base.height());
    // The width follows the measured widths and the height keeps the new proportions: measured 50
    // by 10 before and 100 by 10 now, a box of 40 by 8 becomes 100 / 50 * 40 = 80 wide and 80 * 10
    // / 100 = 8 high.
    const double w = newSize.width() / oldSize.width() * base.width();
    return QSizeF(w, w * newSize.height() / newSize.width());
}

double TextGeometryInformationWidget::takeDirectionIntoAccount(double angle) const
{
    // Negating twice gives the angle back, so the same call serves for reading the geometry and
    // for writing it.
    return m_direction ? angle : -angle;
}

bool TextGeometryInformationWidget::angleChanged() const
{
    return panes::shownDiffers(*m_ui->angleValue, m_initialAngle);
}

double TextGeometryInformationWidget::shownAngle() const
{
    return panes::takenValue(*m_ui->angleValue, m_initialAngle);
}

std::unique_ptr<geometry::TextImpl> TextGeometryInformationWidget::transformedText() const
{
    const auto shown = typedGeometry();
    if (!shown)
        return nullptr;
    // Works on a copy: the shown geometry stays the base against which the next call measures size
    // and start point.
    auto text = std::make_unique<geometry::TextImpl>(*shown);
    const QPointF start = m_ui->startPointWidget->pos();
    if (start != text->startPoint())
        text->setStartPoint(start, MoveRule);
    const QString characters = this->text();
    const QSizeF size = scaleText(m_styleData.textSize(characters, NaturalSizeFontSize), m_initialTextSize);
    if (size.isValid() && !fuzzyEqSize(size, text->textSize()))
        text->setTextSize(size);
    // Written only after a change, so an untouched text keeps its stored angle and not the
    // normalized one of the field.
    if (angleChanged())
        text->setAngle(takeDirectionIntoAccount(shownAngle()), MoveRule);
    text->setText(characters);
    return text;
}

bool TextGeometryInformationWidget::geometryIsChanged() const
{
    if (!typedGeometry())
        return false;
    return angleChanged() || m_ui->startPointWidget->geometryIsChanged() || textChanged() || scaleSizeFactor() != 1.0;
}

geometry::TransformPtr TextGeometryInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    // Turned about the initial start point first, then moved with it.
    const double turn = takeDirectionIntoAccount(shownAngle() - m_initialAngle);
    // In Qt the left factor of a matrix product acts first. Swapped, the text would be moved and
    // then turned about a point it has already left.
    const QTransform matrix = geometry::rotationTransform(m_initialStart, turn) * m_ui->startPointWidget->affineTransform();
    return std::make_shared<geometry::TransformQt>(matrix, coordSystem);
}

geometry::GeometryPtr TextGeometryInformationWidget::transformedGeometry()
{
    std::shared_ptr<geometry::TextImpl> text = transformedText();
    if (!text)
        return nullptr;
    return geometry::tryConvertGeomFromView(text, showUnits().coordUnit());
}

render::StylePtr TextGeometryInformationWidget::style() const
{
    return std::make_shared<OverrideTorvelTextStyle>(m_styleData);
}

void TextGeometryInformationWidget::setGeometryStyle(render::StylePtr style)
{
    const auto *text = dynamic_cast<const OverrideTorvelTextStyle *>(style.get());
    if (!text)
        return;
    m_styleData = text->data();
    // A style set from outside becomes the new base and is no change of the text. init_impl()
    // measures again as well, so style and geometry may come in either order.
    m_initialTextSize = m_styleData.textSize(m_initialText, NaturalSizeFontSize);
}

QWidget *TextGeometryInformationWidget::formExtension() const
{
    return m_ui->widgetAdditional;
}

void TextGeometryInformationWidget::setDirection(gui::MapToScreenTransform direction)
{
    const bool flag = direction == gui::MapToScreenTransform::KeepOrdinate;
    if (flag == m_direction)
        return;
    gui::DoubleSpinBox &box = *m_ui->angleValue;
    // The field and its initial value are negated together, so changing the direction does not by
    // itself look like a turn.
    box.setValue(utils::normalizeAngle(-box.value(), 360));
    m_initialAngle = utils::normalizeAngle(-m_initialAngle, 360);
    m_direction = flag;
}

QVariant TextGeometryInformationWidget::flags(gui::RoleFlags role) const
{
    if (role == gui::RoleFlags::EditsOwnStyle || role == gui::RoleFlags::FitsBoundingBox)
        return true;
    // An invalid variant means that this panel has no answer for the role.
    return QVariant();
}

void TextGeometryInformationWidget::onEditableChanged()
{
    m_ui->startPointWidget->setEditable(isEditable());
    // The fields become read-only and are not disabled, so their contents can still be selected
    // and copied.
    m_ui->angleValue->setReadOnly(!isEditable());
    m_ui->textEditor->setReadOnly(!isEditable());
}

void TextGeometryInformationWidget::onUnitChanged()
{
    m_ui->startPointWidget->setShowUnits(showUnits());
}

void TextGeometryInformationWidget::init_impl()
{
    const auto text = typedGeometry();
    if (!text)
        return;
    // Filling the fields would otherwise run the change handlers and report the initial values as
    // edits.
    const ChildSignalsBlocked blocked(*this);
    m_initialStart = text->startPoint();
    m_ui->startPointWidget->setPos(m_initialStart);
    m_initialText = text->text();
    m_ui->textEditor->setPlainText(m_initialText);
    const double a = utils::normalizeAngle(takeDirectionIntoAccount(text->angle()), 360);
    gui::DoubleSpinBox &box = *m_ui->angleValue;
    // An angle such as 359.9999 would be shown as 360.000 with three decimals; it is taken as 0,
    // in the field and as the initial value alike.
    m_initialAngle = utils::fuzzyEq(utils::getRound(a, box.decimals()), 360, Precision) ? 0 : a;
    box.setValue(m_initialAngle);
    m_initialTextSize = m_styleData.textSize(m_initialText, NaturalSizeFontSize);
}

void TextGeometryInformationWidget::showTextStyleDialog()
{
    gui::TorvelTextStyleDataDialog dialog(this);
    dialog.setEditable(isEditable());
    dialog.setTextStyleData(m_styleData);
    if (gui::execDialog(dialog) != QDialog::Accepted || !dialog.textStyleDataHasChanged())
        return;
    // m_initialTextSize is left alone on purpose of the comparison in textChanged(): the new style
    // then scales the box against the old measurement.
    m_styleData = dialog.textStyleData();
    onGeometryChanged();
    emit styleChanged();
}

void TextGeometryInformationWidget::onTextChanged()
{
    QPlainTextEdit &editor = *m_ui->textEditor;
    const QString typed = editor.toPlainText();
    const QString cleaned = geometry::TextImpl::castText(typed);
    if (cleaned != typed) {
        // Replacing the contents must not call this slot again; the one report at the end covers
        // both the typing and the cleaning.
        const QSignalBlocker blocker(&editor);
        QTextCursor cursor = editor.textCursor();
        cursor.clearSelection();
        // The cursor stays on its character: dropped characters before it no longer count.
        const int position = geometry::TextImpl::castText(typed.left(cursor.position())).size();
        QTextCursor all(editor.document());
        // One edit block makes the selection and replacement a single undo step.
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(cleaned);
        all.endEditBlock();
        // If one of five characters before the cursor was dropped, the cursor goes to 4. The limit
        // keeps it inside the cleaned text.
        cursor.setPosition(std::min(position, int(cleaned.size())));
        editor.setTextCursor(cursor);
    }
    onGeometryChanged();
}

// Fits the text into a given rectangle. A plain shift moves only the start point; otherwise a
// rotated rectangle is mapped, brought back to the text's proportions, scaled and placed, and then
// written back into start point, angle and scale factor.
void TextGeometryInformationWidget::setBoundingBox(const QRectF &rect, gui::SizeRules rules)
{
    const std::unique_ptr<geometry::TextImpl> current = transformedText();
    if (!current)
        return;
    const QRectF bb = current->boundingRect();
    if (fuzzyEqRect(rect, bb))
        return;
    gui::PointInformationWidget &start = *m_ui->startPointWidget;
    // Without size rules, or with the same size, the proportions and the angle need no work.
    if (!rules || fuzzyEqSize(rect.size(), bb.size())) {
        start.moveBy(rect.topLeft() - bb.topLeft());
        return;
    }
    {
        // The fields are set one after another, and a report in between would show a half-placed
        // text; onGeometryChanged() follows once after the block.
        const ChildSignalsBlocked startBlocked(start);
        const QSignalBlocker angleBlocked(m_ui->angleValue);
        using Corner = geometry::RectRotated::Index;

        geometry::RectRotated r = current->rotatedRect();
        r.transform(geometry::rectToRectTransform(bb, rect));
        // An uneven stretch skews a slanted rectangle, so it is fitted again; at multiples of 90
        // degrees the corners stay square and this is not needed.
        if (std::abs(std::fmod(utils::normalizeAngle(m_ui->angleValue->value(), 360), 90)) > 1e-12)
            geometry::fitToMbr(r, rect);

        const QSizeF size = current->textSize();
        // Keeps width to height as in the text by shortening the side that is too long. With k =
        // 40 / 10 = 4, a rectangle of 100 by 20 becomes 80 by 20, and one of 60 by 20 becomes 60
        // by 15.
        const double k = size.width() / size.height();
        const double along = r.width();
        const double across = r.height() * k;
        if (across < along)
            r.setLength(Corner::BottomLeft, Corner::BottomRight, across);
        else
            r.setLength(Corner::BottomLeft, Corner::TopLeft, along / k);

        // Shortening made the bounds smaller, so one side is matched exactly, the width if the
        // rules ask for it: 100 wanted and 80 present give s = 1.25.
        const double s = rules.testFlag(gui::SizeRule::Width) ? rect.width() / r.boundingRect().width()
                                                               : rect.height() / r.boundingRect().height();
        // This scales about the origin and so also moves the rectangle; the shift must therefore
        // be computed afterwards.
        r.transform(QTransform::fromScale(s, s));
        const QPointF shift = rect.topLeft() - r.boundingRect().topLeft();
        r.transform(QTransform::fromTranslate(shift.x(), shift.y()));

        start.moveBy(r[Corner::BottomLeft] - start.pos());
        // The direction of the bottom edge, from left to right, is the text's angle; it is turned
        // into degrees and then into the panel's direction.
        const double degrees = utils::pointsAngleDirect(r[Corner::BottomLeft], r[Corner::BottomRight]) * RadToDeg;
        m_ui->angleValue->setValue(utils::normalizeAngle(takeDirectionIntoAccount(degrees), 360));
        // Relative to the stored width, as scaleText() multiplies that one: stored 40 and wanted
        // 50 give 1.25, and repeated fitting does not pile up factors.
        m_ui->widgetAdditional->setProperty(ScaleSizeFactor, r.width() / typedGeometry()->textSize().width());

        const std::unique_ptr<geometry::TextImpl> placed = transformedText();
        // Rebuilds the text from the fields just set and removes whatever offset is left between
        // its bounds and the wanted ones.
        start.moveBy(r.boundingRect().topLeft() - placed->boundingRect().topLeft());
    }
    onGeometryChanged();
}

} // namespace norvia
