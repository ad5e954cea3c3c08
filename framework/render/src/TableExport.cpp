/*
 * Exports a table, or its attributes with one chosen geometry, through a data provider that
 * supports exporting. The path or JSON definition names the target, the schema is cut down to the
 * exported names, and a cursor over the same names feeds the provider. With a default style set,
 * that cursor is wrapped so that unstyled features leave with a style.
 */
#include <norvia/render/TableExport.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Json.h>
#include <norvia/utils/Exceptions.h>

namespace norvia::render {

namespace {

// Gives features without a style of their own the default style.
class DefaultStyleCursor : public dp::Cursor
{
public:
    DefaultStyleCursor(dp::CursorPtr source, QString styleName, StylePtr style)
        : m_source(std::move(source)), m_name(std::move(styleName)), m_style(std::move(style))
    {
    }

    dp::FeaturePtr item() const override
    {
        dp::FeaturePtr feature = m_source->item();
        const int index = feature ? feature->schema().tryIndexOf(m_name) : -1;
        if (index >= 0 && !feature->getAttribute(index).value<serialization::SerializablePtr>()) {
            // The style goes into a copy, so the feature handed out by the source cursor stays
            // unstyled. All filled features share the one style object.
            feature = std::make_shared<dp::Feature>(*feature);
            feature->setAttribute(index, QVariant::fromValue(serialization::SerializablePtr(m_style)), true);
        }
        return feature;
    }
    bool moveNext() override { return m_source->moveNext(); }
    bool atEnd() const override { return m_source->atEnd(); }

private:
    dp::CursorPtr m_source;
    QString m_name;
    StylePtr m_style;
};

} // namespace

TableExport::TableExport(dp::DataProvider *provider, QObject *parent) : QObject(parent), m_provider(provider) {}

dp::DataObjectPtr TableExport::exportToFile(const QString &path) const
{
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    return exportTo(json);
}

dp::DataObjectPtr TableExport::exportTo(dp::JsonDefinition json) const
{
    // A null provider fails this cast too, so the provider can be used freely further down.
    auto *support = dynamic_cast<dp::ProviderExportSupport *>(m_provider);
    if (!support)
        throw err::UnsupportedOperation(QStringLiteral("The provider cannot take exported tables"));
    if (!m_table)
        throw err::NullArgument("table");

    // Every attribute but the geometries, then the chosen geometry.
    const dp::TableSchema schema = m_table->tableSchema();
    QStringList names;
    for (const auto &attribute : schema.attributes())
        if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData()))
            names << attribute->name();
    // Without a chosen geometry the export holds plain attributes alone. A chosen one comes last
    // in the list.
    if (m_geometry)
        names << m_geometry->name();
    dp::ProviderExportContext context;
    // Schema and query are built from the same names, so the features match the schema the
    // provider is given.
    context.sourceSchema = dp::ModifiedTableSchema(schema, names, Qt::CaseInsensitive);
    context.setTargetSchema(dp::ModifiedTableSchema(context.sourceSchema));

    dp::JsonController::setOpenWith(json, m_provider->id());

    const dp::QuerySelectAll all(names);
    dp::CursorPtr cursor = m_table->select(all);
    for (const auto &attribute : context.sourceSchema.attributes()) {
        // The first style attribute is the one filled in. The loop ends there, and further style
        // attributes pass through unchanged.
        if (m_defaultStyle && dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData())) {
            cursor = std::make_unique<DefaultStyleCursor>(std::move(cursor), attribute->name(), m_defaultStyle);
            break;
        }
    }
    quint64 count = m_table->count(all);
    return support->exportFeatures(*cursor, context, json, count);
}

} // namespace norvia::render
