#pragma once
// TAB files linked to a table of a database: the local copy of the rows in
// the TAB family's files, and in the header (" Type LINKED") the database's
// toolkit, its connection text and the table's query, so that the link
// reopens. A database's side gives the toolkit and the connection entries;
// the connection text is "KEY=value;…" in key order, a value that holds ';',
// '"' or blanks at its ends double-quoted with its quotes doubled. The
// password is never written: reopening takes one from the header only when
// other software put it there.

#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TabFileParser.h>

#include <QMap>

#include <memory>

namespace norvia::dp {

class DatabaseDefinition;

class DatabaseTabFileParser : public TabFileParser
{
public:
    // The keys of the user name and the password in connection texts ("UID=…;PWD=…").
    inline static const QString UID = QStringLiteral("UID");
    inline static const QString PWD = QStringLiteral("PWD");

    virtual QString toolKitString() const = 0;
    // The connection text of the definition; with the password only when asked for.
    virtual QString connectionString(const std::shared_ptr<const DatabaseDefinition> &definition,
                                     bool withPassword) const = 0;
    virtual QString toolKitStringForExport() const = 0;

    static QString mapValuesToString(const QMap<QString, QString> &values);
    // Keys as written, values unquoted; items without '=' are left out.
    static QMap<QString, QString> stringToMapValues(const QString &text);
};

class DatabaseTabFileExtension : public TabFileExtension
{
    Q_OBJECT
public:
    using TabFileExtension::TabFileExtension;

    // A linked header of the toolkit.
    bool isSupport(const TabFileParser &parser) const override;
    // The connection of the header: "SRVR" is the host when "DATABASE" names the database, else the database.
    DataSourceDefinitionPtr sourceDefinition(const TabFileParser &parser) const override;
    // The header's query as a linked definition of the TAB file.
    DataObjectDefinitionPtr objectDefinition(const TabFileParser &parser) const override;

protected:
    // A database object of this provider: its local copy written through
    // `provider` (the source's linked provider when null), then the header
    // made a linked one. 1 written; 2 not this provider's; the errors of
    // writing pass on.
    int exportToTabFile_impl(DataObject *object, const QFileInfo &tabFile, DataProvider *provider) override;

    virtual QString toolKitString() const = 0;
    virtual std::shared_ptr<DatabaseTabFileParser> createFileParser() const = 0;
};

} // namespace norvia::dp
