#pragma once
// TAB files that stand for a table of a SQLite database or a GeoPackage: the
// header names the database file and the table, and holds no data.
//
// Two header forms: " Type GPKG" with the database path and table name in
// the GeoPackage items, and " Type ODBC" with the FDO toolkit, a
// "select * from <table>" query and a "File=<path>;..." connection string,
// as other GIS write them. Paths are written relative to the TAB's folder,
// so a copied folder opens in its new place; relative paths read are
// resolved there only, never against the working directory.

#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TabFileParser.h>

class QTextStream;

namespace norvia {

class SqliteTable;

class SqliteTabFileParser : public dp::TabFileParser
{
public:
    // Write the header of the table to the stream; nothing for a null table.
    void saveGpkg(QTextStream &stream, SqliteTable *table) const;
    void saveSqlite(QTextStream &stream, SqliteTable *table) const;

private:
    // The database path as the header stores it: relative to the TAB's folder when writing a file.
    static QString headerPath(QTextStream &stream, const QString &path);
};

class SqliteTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override;
    // Throws std::logic_error when the header names no file or the file is missing.
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    QFileInfo resultFileInfo(dp::DataObject *object, const QFileInfo &tabFile) const override;

protected:
    // 1 written; 2 not a table of a SQLite file. A file that cannot be
    // written throws std::runtime_error naming it, and the old one stays.
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

} // namespace norvia
