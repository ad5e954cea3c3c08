#pragma once
// The data source of one TAB file: it holds the one table of the file and,
// while the table does not exist, offers to create it.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>

#include <QDir>
#include <QFileInfo>

namespace dbf {
class DbfSchema;
}

namespace norvia {

class TabDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    // NewTable: the source offers the creation even where a table exists;
    // the old files stay until the new set has been created.
    enum Purpose { OpenOrCreate, NewTable };

    TabDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider,
                  Purpose purpose = OpenOrCreate);
    ~TabDataSource() override;

    // The TAB file's name without its last suffix.
    QString name() const;
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    std::optional<CreationOptions> dataObjectCreationOptions() const override;
    QIODevice::OpenMode ioDeviceOpenMode() const { return m_definition->ioDeviceOpenMode(); }
    QFileInfo tabFile() const { return QFileInfo(m_definition->path()); }
    // The file of the same base name with that suffix, in whatever letter
    // case it exists ("ROADS.DAT" for "roads.tab" too); when there is none,
    // named with the suffix in the TAB file's case.
    QFileInfo fileBySuffix(const QString &suffix) const;
    QDir dir() const { return tabFile().absoluteDir(); }
    bool exists() const { return m_exists; }

    // The DAT columns of the schema's TAB fields, in schema order.
    static dbf::DbfSchema makeDbfSchema(const dp::TableSchema &schema);

protected:
    // The source holds one table; the definition is not looked at.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;
    // Writes TAB, DAT and (with a geometry) MAP and ID beside the TAB file
    // and puts them in place of the old set only when all of them exist and
    // the table opens; on any failure the old files stay as they were.
    dp::DataObjectPtr createDataObject_impl(std::unique_ptr<dp::DataObjectSpec> spec) override;
    dp::DataObjectPtr createDataObjectFromJson_impl(const QString &name, const QJsonValue &attributes) override;

private:
    void writeFileSet(dp::TableSchemaSpec &spec, const QDir &staging) const;

    std::shared_ptr<dp::FileDefinition> m_definition;
    bool m_exists;
};

} // namespace norvia
