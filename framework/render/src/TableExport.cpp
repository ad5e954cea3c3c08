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
    DefaultStyleCursor(dp::CursorPtr source, int styleIndex, StylePtr style)
        : m_source(std::move(source)), m_index(styleIndex), m_style(std::move(style))
    {
    }

    dp::FeaturePtr item() const override
    {
        dp::FeaturePtr feature = m_source->item();
        if (feature && m_index >= 0 && m_index < feature->count()
            && !feature->getAttribute(m_index).value<serialization::SerializablePtr>()) {
            feature = std::make_shared<dp::Feature>(*feature);
            feature->setAttribute(m_index, QVariant::fromValue(serialization::SerializablePtr(m_style)), true);
        }
        return feature;
    }
    bool moveNext() override { return m_source->moveNext(); }
    bool atEnd() const override { return m_source->atEnd(); }

private:
    dp::CursorPtr m_source;
    int m_index;
    StylePtr m_style;
};

} // namespace

TableExport::TableExport(dp::DataProvider *provider, QObject *parent) : QObject(parent), m_provider(provider) {}

dp::DataObjectPtr TableExport::exportToFile(const QString &path) const
{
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
    if (m_geometry)
        names << m_geometry->name();
    dp::ProviderExportContext context;
    context.sourceSchema = dp::ModifiedTableSchema(schema, names, Qt::CaseInsensitive);
    context.setTargetSchema(dp::ModifiedTableSchema(context.sourceSchema));

    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    dp::JsonController::setOpenWith(json, m_provider->id());

    const dp::QuerySelectAll all(names);
    dp::CursorPtr cursor = m_table->select(all);
    int styleIndex = -1;
    for (int i = 0; m_defaultStyle && i < context.sourceSchema.count(); ++i)
        if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&context.sourceSchema.attribute(i)))
            styleIndex = i;
    if (styleIndex >= 0)
        cursor = std::make_unique<DefaultStyleCursor>(std::move(cursor), styleIndex, m_defaultStyle);
    return support->exportFeatures(*cursor, context, json, m_table->count(all));
}

} // namespace norvia::render
