#pragma once
// WMS TAB files: a TAB header of type "WMS" naming an XML map definition
// ("MI_WMS_MapDefinition") of the same base name, which holds the server's
// addresses, the image format, the system and the layers with their styles
// and boxes. The writer writes both; the extension reads them back when the
// TAB family opens such a header.

#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/wms/WmsObjectDefinition.h>

#include <QDomElement>

class QTextStream;

namespace norvia {

class WmsDataObject;

class WmsTabFileParser : public dp::TabFileParser
{
public:
    explicit WmsTabFileParser(const QString &tabFile);

    // Writes the WMS lines into the open TAB stream, then the XML file;
    // nothing for a null object. Throws std::runtime_error when the XML
    // file cannot be created (the caller removes the TAB file).
    void save(QTextStream &tab, WmsDataObject *object) const;
};

// The XML map definition of one WMS TAB file, read once.
class WmsXmlParser
{
public:
    // A missing or malformed file gives a null root: every lookup finds nothing.
    explicit WmsXmlParser(const QFileInfo &file);

    const QDomElement &root() const { return m_root; }
    // Throws std::logic_error for a layer without a box in the file's system.
    QList<WmsLayerProperties> layers() const;

private:
    QDomDocument m_document;
    QDomElement m_root;
};

class WmsTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    bool isSupport(const dp::TabFileParser &parser) const override { return parser.typeSource() == dp::TabFileParser::Wms; }
    QString providerId() const override { return QStringLiteral("WmsDataProvider"); }
    // The XML file's GetMap address.
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectPropertiesPtr objectProperties(const dp::TabFileParser &parser) const override;
};

} // namespace norvia
