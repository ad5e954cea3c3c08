/*
 * Helpers for the nodes of a geometry tree: they answer fixed node properties, read edited values,
 * format points and numbers, and create a cell editor. The readers report failure through their
 * return value, while the formatters turn incorrect points and non-finite numbers into empty
 * results.
 */
#include <norvia/tabgui/GeometryNodeSupport.h>

#include <norvia/gui/SpinBox.h>
#include <norvia/utils/NumberText.h>
#include <norvia/utils/Numbers.h>

#include <QLocale>
#include <QStyleOptionViewItem>

#include <cmath>

namespace norvia {

QVariant nodePropertyOf(unsigned key, bool valueNode, const char *internalName)
{
    switch (key) {
    case gui::GeometryTreeNode::CanRemoveRows:
    case gui::GeometryTreeNode::CanInsertRows:
    case gui::GeometryTreeNode::HasTable: return false;
    case gui::GeometryTreeNode::IsValueNode: return valueNode;
    case gui::GeometryTreeNode::InternalName: return QString::fromLatin1(internalName);
    // An invalid QVariant marks a key that is not handled here, which differs from an explicit
    // false.
    default: return QVariant();
    }
}

bool readPoint(const QVariant &value, QPointF &point)
{
    // Only an exact QPointF passes; otherwise point keeps its old value.
    if (value.userType() != QMetaType::QPointF)
        return false;
    point = value.toPointF();
    return true;
}

bool readNumber(const QVariant &value, double &number)
{
    // canConvert<double>() holds for any text, and "abc" would read as 0.
    if (!value.isValid() || value.userType() == QMetaType::QPointF)
        return false;
    bool ok = false;
    // Text that does not parse also sets number to 0, so callers must test the result.
    number = value.toDouble(&ok);
    return ok;
}

QVariant pointItem(const QPointF &point)
{
    return utils::isIncorrect(point) ? QVariant() : QVariant(point);
}

QString pointText(const gui::GeometryEditorWidget *widget, const QPointF &point)
{
    return widget && !utils::isIncorrect(point) ? widget->toString(point) : QString();
}

QStringList pointArray(const gui::GeometryEditorWidget *widget, const QPointF &point)
{
    return widget && !utils::isIncorrect(point) ? widget->toArray(point) : QStringList();
}

QVariantList pointValues(const gui::GeometryEditorWidget *widget, const QPointF &point)
{
    return widget && !utils::isIncorrect(point) ? widget->toValues(point) : QVariantList();
}

QString numberText(double value, const QString &suffix)
{
    // The suffix is dropped too, so no lone unit sign appears.
    if (!std::isfinite(value))
        return QString();
    return utils::toLocalizedStringFixup(value, 2, QLocale()) + suffix;
}

QWidget *spinBoxEditor(QWidget *parent, const QStyleOptionViewItem &option, double minimum, double maximum,
                       const QString &suffix)
{
    auto *spin = new gui::DoubleSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setDecimals(2);
    spin->setSuffix(suffix);
    // The minimum wins over the cell: a 60 by 20 cell still gets a 100 by 30 editor.
    spin->setMinimumSize(100, 30);
    spin->setGeometry(option.rect);
    return spin;
}

QString degreeSign()
{
    return QString(QChar(0x00B0));
}

QString percentSign()
{
    return QStringLiteral("%");
}

} // namespace norvia
