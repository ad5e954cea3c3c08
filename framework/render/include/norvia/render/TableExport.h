#pragma once
// Writes the features of a table into a new file of a provider that tables
// can be exported into, and the table-style side of objects whose styles a
// map catalogue keeps apart from the features.

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/render/HasStyles.h>

#include <QObject>

namespace norvia::render {

// Tables that store their styles in a map catalogue; with storeStyleExternal
// the features carry none and the table's style stands for all of them.
class HasStylesMapcatalog : public HasStyles
{
public:
    virtual bool storeStyleExternal() const = 0;
    virtual StylePtr tableStyles() const = 0;
};

class TableExport : public QObject
{
    Q_OBJECT
public:
    // `provider` must offer export support.
    explicit TableExport(dp::DataProvider *provider, QObject *parent = nullptr);

    void assignTable(const dp::TablePtr &table) { m_table = table; }
    // The geometry attribute written; without one no geometry is written.
    void withGeometry(const dp::AttributeDefinitionPtr &geometry) { m_geometry = geometry; }
    // The style of features that have none of their own.
    void withDefaultStyle(const StylePtr &style) { m_defaultStyle = style; }

    // Creates the file at `path` and fills it with every feature of the
    // table; answers the provider's new table (null when the provider wrote none).
    dp::DataObjectPtr exportToFile(const QString &path) const;
    // The same into the destination the definition names (its settings, such
    // as the codec, kept).
    dp::DataObjectPtr exportTo(dp::JsonDefinition destination) const;

private:
    dp::DataProvider *m_provider;
    dp::TablePtr m_table;
    dp::AttributeDefinitionPtr m_geometry;
    StylePtr m_defaultStyle;
};

} // namespace norvia::render
