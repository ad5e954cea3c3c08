#pragma once
// A text object (text geometry and text style) as one value for stores
// without a text kind of their own: a JSON object whose payload is the
// object's MIF text clause, and that JSON as a database value.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QJsonObject>
#include <QVariant>

#include <memory>
#include <utility>

namespace norvia {
class OverrideTorvelTextStyle;
}

namespace norvia::geometry {

class TextImpl;

class TextConverter
{
public:
    // Either may be null.
    using TextStyle = std::pair<std::shared_ptr<TextImpl>, std::shared_ptr<OverrideTorvelTextStyle>>;

    TextConverter();

    // Both the geometry and the style must be present.
    QString textToMifString(const TextStyle &text) const;
    QJsonObject textToJsonObject(const TextStyle &text) const;
    // Null pointers when the object is not a text of the format "mif".
    TextStyle jsonObjectToText(const QJsonObject &json, const cs::CoordSystemPtr &cs) const;

private:
    int m_format;
};

class DbTextConverter
{
public:
    // [geometry, style] as shared serializable pointers; empty when the
    // value is not JSON.
    static QVariantList textObjectFromDbValue(const QVariant &value, const cs::CoordSystemPtr &cs);
    // The JSON as an SQL string literal, or NULL without a text geometry.
    static QString variantToDBText(const QVariant &geometry, const QVariant &style);
    // The JSON text; invalid without a geometry; std::logic_error for
    // another geometry.
    static QVariant variantFromInternalObject(const QVariant &geometry, const QVariant &style);
};

} // namespace norvia::geometry
