#pragma once
// The data source of one TAB file: it holds the one table of the file.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>

#include <QDir>
#include <QFileInfo>

namespace norvia {

class TabDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    TabDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider);
    ~TabDataSource() override;

    // The TAB file's name without its last suffix.
    QString name() const;
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QIODevice::OpenMode ioDeviceOpenMode() const { return m_definition->ioDeviceOpenMode(); }
    QFileInfo tabFile() const { return QFileInfo(m_definition->path()); }
    // The file of the same base name with that suffix.
    QFileInfo fileBySuffix(const QString &suffix) const { return m_definition->buddyWithSuffix(suffix); }
    QDir dir() const { return tabFile().absoluteDir(); }
    bool exists() const { return m_exists; }

protected:
    // The source holds one table; the definition is not looked at.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<dp::FileDefinition> m_definition;
    bool m_exists;
};

} // namespace norvia
