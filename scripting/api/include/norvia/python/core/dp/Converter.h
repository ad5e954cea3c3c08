#pragma once
// Conversions of scripts: one table copied into a new data object of any
// provider that exports (MIF to TAB among them), and the TAB provider's file
// operations. Definitions take the script keys "src", "dataobject" and
// "provider"; the TAB operations also "dest_prj" and "dest".

#include <norvia/python/core/dp/RecordCursor.h>

#include <QJsonObject>
#include <QList>
#include <QVector>

namespace norvia::python::core::dp {

class Converter
{
public:
    // Per provider: "id", "description", "type" ("file", "database" or
    // "service"), "export" when it exports, "extensions" of a file provider.
    static QVector<QJsonObject> providersInfo();
    // Copies every feature of the table `source` opens into the new data
    // object `dest` names; an existing destination file is refused.
    static void convert(const QJsonObject &source, const QJsonObject &dest);
    static void convertMifToTab(const QJsonObject &mif, const QJsonObject &tab) { convert(mif, tab); }
    // The records as the features of the new data object {"src", "provider",
    // "schema": a script's schema} names, read as the export takes them; an
    // existing file is refused, and a failed export leaves no new file.
    static void saveAs(RecordCursor &records, const QJsonObject &definition);
    // The TAB table's coordinate system changed in place to the clause "dest_prj".
    static void convertTabToTab(const QJsonObject &definition);
    static void removeTabFiles(const QJsonObject &definition);
    // To the path "dest", which must not exist.
    static void copyTabFiles(const QJsonObject &definition);
};

} // namespace norvia::python::core::dp
