#pragma once
// TAB files name the kind of source they describe; the extensions of the
// providers claim the headers they serve and say how to open them.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/plugin/Extension.h>

#include <QFileInfo>
#include <QList>
#include <QObject>

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::dp {

class DataProvider;

class TabFileExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;

    // Asked first; the other questions come only for a header it supports.
    virtual bool isSupport(const TabFileParser &parser) const = 0;
    virtual QString providerId() const = 0;
    virtual DataSourceDefinitionPtr sourceDefinition(const TabFileParser &parser) const = 0;
    // The object the header names; by default the one object of its source.
    virtual DataObjectDefinitionPtr objectDefinition(const TabFileParser &parser) const;
    virtual DataObjectPropertiesPtr objectProperties(const TabFileParser &parser) const;
    // Where the TAB file of an object is written.
    virtual QFileInfo resultFileInfo(DataObject *object, const QFileInfo &tabFile) const;

    // The header names that toolkit (its DATALINK Toolkit item), in any letter case.
    static bool checkToolkitType(const TabFileParser &parser, const QString &toolkit);

    // 1 written, 0 not written, 2 not an object of this extension, other values the extension's.
    int exportToTabFile(DataObject *object, const QFileInfo &tabFile, DataProvider *provider)
    {
        return exportToTabFile_impl(object, tabFile, provider);
    }

protected:
    virtual int exportToTabFile_impl(DataObject *object, const QFileInfo &tabFile, DataProvider *provider);
};

// The registered TAB-file extensions, asked in registration order.
class TabFileExtensionManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes every TAB-file extension the manager offers, now and later.
    void registerExtensions(plugin::ExtensionManager &manager);
    void registerExtension(TabFileExtension *extension);
    const QList<TabFileExtension *> &extensions() const { return m_extensions; }

    // The first extension that supports the header, or null.
    TabFileExtension *findExtension(const TabFileParser &parser) const;
    // Asks the extensions in order until one writes the TAB file; answers
    // the last result (0 when no extension wrote it).
    int exportToTabFile(DataObject *object, const QFileInfo &tabFile, DataProvider *provider) const;

private:
    QList<TabFileExtension *> m_extensions;
};

// Which provider opens a path; for TAB files, which extension claims the header.
class FileOpeningWorkflow
{
public:
    FileOpeningWorkflow(QList<DataProvider *> providers, const TabFileExtensionManager *extensions);

    // The providers whose file categories take the path's suffix, in order.
    QList<DataProvider *> identifyProviders(const QString &path) const;
    // Opens the object a TAB header names through the extension that claims
    // it: null when the file is no TAB header or no extension claims it.
    DataObjectPtr tryOpenTabFile(const QString &path) const;

private:
    QList<DataProvider *> m_providers;
    const TabFileExtensionManager *m_extensions;
};

} // namespace norvia::dp
