#pragma once
// The data provider of TAB files; it keeps no state of its own.

#include <norvia/dp/DataProvider.h>
#include <norvia/utils/TemporaryDir.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace norvia {

class TabDataProvider : public dp::FileDataProviderWithExportSupport
{
    Q_OBJECT
public:
    explicit TabDataProvider(QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("TabDataProvider"); }
    bool canCreateDataSource() const override { return true; }
    QString displayDescription() const override { return QStringLiteral("Torvel"); }
    bool isBuildTabOnOpen() const override { return true; }
    bool canStoreCentroids() const override { return true; }
    dp::FileCategoriesList fileTypeCategories() const override;
    bool canHaveGeometry() const override { return true; }
    bool isOriginalStyleDisabled() const override { return true; }

    // A source for a new table of the JSON's source path; false (out
    // untouched) for an empty path.
    bool createDataSourceFromJson(const dp::JsonDefinition &json, std::shared_ptr<dp::DataSource> &out)
    {
        return createDataSourceFromJson_impl(json, out);
    }

    // "tab", "dat", "dbf", "map", "id", "ind": the files of one table.
    static const QStringList &tabFileSuffixes();
    // The files a removal needs: "tab", "map", "id".
    static const QStringList &mandatoryTabSuffixes();

    // Throws err::FileError when a file of the target's set is a file of the
    // source's set (through links, or a letter case the file system ignores):
    // writing the target would destroy the source.
    static void refuseSharedFiles(const QFileInfo &source, const QFileInfo &target);
    // Refuses (false) when any file of the target's set exists; a failed
    // copy takes back the files copied so far.
    static bool copyTorvelFiles(const QFileInfo &source, const QFileInfo &target);
    // All or nothing: on a failure the removed files come back and a
    // runtime error lists every problem.
    static bool removeTorvelFiles(const QFileInfo &tabFile);
    // Copies of the set in a temporary directory; an empty one on failure.
    static utils::TemporaryDir backupTorvelFiles(const QFileInfo &tabFile);
    static bool tryBackupTorvelFiles(const QFileInfo &tabFile, const QDir &target);

protected:
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
    // An existing table stays until the new one has been created in its place.
    dp::DataSourcePtr createDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    virtual bool createDataSourceFromJson_impl(const dp::JsonDefinition &json, std::shared_ptr<dp::DataSource> &out);
    // "change_cs", "remove_file", "copy_file" on the source's file set.
    bool serviceOperation_impl(const dp::JsonDefinition &json) override;
    // With a coordinate system in the JSON ("prj") the features arrive in it.
    dp::EditableTablePtr exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                             const dp::JsonDefinition &json, quint64 &count) override;

private:
    bool changeCoordSystem(const QFileInfo &tabFile, const QString &prj);
};

} // namespace norvia
