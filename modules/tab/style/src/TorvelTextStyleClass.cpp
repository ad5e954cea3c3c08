/*
 * Describes text as a style class: it recognises text geometry, supplies a sample of it and
 * creates the default selection, override and modified-object styles.
 */
#include <norvia/style/TorvelTextStyleClass.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>
#include <norvia/tab/geometry/GeometryExtensions.h>

#include <QObject>

namespace norvia {

const char *const TorvelTextStyleClass::Id = "Text";

QString TorvelTextStyleClass::id() const { return QString::fromLatin1(Id); }
QString TorvelTextStyleClass::name() const { return QObject::tr("Текст"); }

bool TorvelTextStyleClass::accepts(const geometry::Geometry &geometry) const
{
    // Casting the address gives null for other geometry, where a cast to a reference would throw.
    return dynamic_cast<const geometry::TextImpl *>(&geometry) != nullptr;
}

bool TorvelTextStyleClass::hasGeometry(const std::shared_ptr<const geometry::Geometry> &g) const
{
    // Null is turned down before the dereference.
    return g && accepts(*g);
}

geometry::GeometryPtr TorvelTextStyleClass::sampleGeometry(const QRectF &rect) const
{
    return sampleText(rect);
}

std::shared_ptr<render::Style> TorvelTextStyleClass::defaultSelectionStyle() const
{
    return std::make_shared<TorvelTextSelectionStyle>(TorvelTextSelectionStyle::SelectionPattern);
}

std::shared_ptr<render::Style> TorvelTextStyleClass::defaultOverrideStyle() const
{
    return std::make_shared<OverrideTorvelTextStyle>(TorvelTextStyleData());
}

std::shared_ptr<render::Style> TorvelTextStyleClass::defaultModifiedObjectStyle() const
{
    // Differs from the default selection style only in its pattern; both take red on white from
    // the one-argument constructor.
    return std::make_shared<TorvelTextSelectionStyle>(TorvelTextSelectionStyle::ModifiedPattern);
}

} // namespace norvia
