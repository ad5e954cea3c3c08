#pragma once
// The TAB header protocol: reads the text of a TAB header (version, code
// pages, source kind, fields, coordinate system, bounds, metadata) and writes
// its common blocks. Providers derive from it to write their own kinds.

#include <norvia/dp/TabField.h>
#include <norvia/dp/TabMetadata.h>

#include <QColor>
#include <QFileInfo>
#include <QRectF>
#include <QTransform>
#include <QVector>

class QTextCodec;
class QTextStream;

namespace norvia::dp {

// The coordinate system of a new header: its clause, and for a non-earth
// system its affine transform and numeric bounds.
struct TabOrvexParams
{
    QString clause;
    QTransform affine;
    QRectF bounds;
};

// The display settings a raster TAB file carries in its "RasterStyle" lines.
struct TabRasterLayerProperties
{
    bool useTransparentColor = false;
    bool grayscale = false;
    QColor transparentColor;
    // Percent: 100 opaque (written as the alpha 0 ... 255 of style 8).
    int opacity = 100;
    // Percent, 50 neutral (styles 1 and 2).
    int brightness = 50;
    int contrast = 50;

    bool operator==(const TabRasterLayerProperties &other) const
    {
        return useTransparentColor == other.useTransparentColor && grayscale == other.grayscale
               && transparentColor == other.transparentColor && opacity == other.opacity
               && brightness == other.brightness && contrast == other.contrast;
    }
};

class TabFileParser
{
public:
    // What a header describes. The numbers are fixed; several kinds share one keyword.
    enum TypeSource {
        Unknown = 0,
        Native = 1,
        Raster = 2,
        Shapefile = 3,
        Dbf = 4,
        Odbc = 5,
        Wms = 6,
        NativeX = 7,
        Linked = 8,
        Access = 9,
        TileServer = 10,
        Gpkg = 13,
        Wfs = 14,
        Kml = 15,     // "FME" with format "OGCKML"
        Gml = 16,     // "FME" with format "GML"
        FileGdb = 17, // "FME" with format "GEODATABASE_FILE"
        Fme = 18,     // "FME" with any other format
    };

    TabFileParser();
    virtual ~TabFileParser();

    // Reads a TAB file; false when it cannot be read or is no TAB header.
    // The parser keeps the file as its tabFile().
    bool parse(const QString &path);
    bool parse(const QFileInfo &file) { return parse(file.absoluteFilePath()); }
    // Reads tabFile() again.
    bool parse();
    // Reads header bytes; relative file names resolve against tabFile()'s folder.
    bool parseHeader(const QByteArray &bytes);

    const QFileInfo &tabFile() const { return m_tabFile; }
    void setTabFile(const QFileInfo &file) { m_tabFile = file; }
    // The file named by the "File" line, resolved against the TAB file's folder.
    const QFileInfo &externalFile() const { return m_externalFile; }
    void setExternalFile(const QFileInfo &file) { m_externalFile = file; }

    TypeSource typeSource() const { return m_typeSource; }
    void setTypeSource(TypeSource type) { m_typeSource = type; }
    // The keyword of the "Type" line for typeSource().
    QString tabTypeSource() const;
    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }

    // The code page of the header text and that of the table's data.
    QTextCodec *codecFile() const { return m_codecFile; }
    void setCodecFile(QTextCodec *codec);
    QTextCodec *codecData() const { return m_codecData; }
    void setCodecData(QTextCodec *codec);
    // The TAB names of the two code pages: as read while the code page is
    // the one read ("Neutral" stays "Neutral"), else that of the code page.
    QString fileCharset() const { return charsetName(m_fileCharset, m_codecFile); }
    QString dataCharset() const { return charsetName(m_dataCharset, m_codecData); }

    const QVector<TabField> &attributeList() const { return m_fields; }
    void setAttributeList(const QVector<TabField> &fields) { m_fields = fields; }

    // The "Bounds" of the header's coordinate system; empty without one.
    QRectF bounds() const;
    // The coordinate system of the header: the definition recorded in the
    // metadata, else the CoordSys clause; its kind ("prj" for a clause) and description.
    QString orvexString() const;
    QString orvexType() const;
    QString orvexDescription() const;
    const TabOrvexParams &coordSystemParams() const { return m_orvex; }
    void setCoordSystemParams(const TabOrvexParams &params) { m_orvex = params; }

    const TabMetadata &metadata() const { return m_metadata; }
    void setMetadata(const TabMetadata &metadata) { m_metadata = metadata; }
    void setMetadata(TabMetaKey key, const QString &value) { m_metadata.setValue(key, value); }
    void setMetadata(const QString &key, const QString &value) { m_metadata.setValue(key, value); }
    // Null when the header has no such item.
    QString readMetadata(TabMetaKey key) const { return m_metadata.value(key); }
    QString readMetadata(const QString &key) const { return m_metadata.value(key); }

    // The "RasterStyle" lines read; the defaults when the header has none.
    const TabRasterLayerProperties &rasterLayerProperties() const { return m_raster; }
    void setRasterProperties(const TabRasterLayerProperties &properties) { m_raster = properties; }
    // Whether the header had any "RasterStyle" line.
    bool hasRasterProperties() const { return m_hasRaster; }

    // Whether the table's graphics file exists; the frame knows of none.
    virtual bool hasGraphics() const;

    // "!table", "!version", "!charset" and the "Definition Table" line.
    void printHeaderBlockImpl(QTextStream &stream, int version) const;
    void printHeaderBlock(QTextStream &stream) const { printHeaderBlockImpl(stream, m_version); }
    // The "RasterStyle" lines of rasterLayerProperties().
    void printRasterProperties(QTextStream &stream) const;
    // The metadata items and the coordinate-system parameters; nothing when there are none.
    void printMetadataBlock(QTextStream &stream) const;

    // The TAB name of a code page ("WindowsCyrillic"); "Neutral" for none.
    static QString tabCharset(QTextCodec *codec);
    // The code page of a TAB name in any letter case; "Neutral" and unknown
    // names give the default code page, Windows-1251.
    static QTextCodec *codecForTabCharset(const QString &name);

private:
    void reset();
    void readRasterStyle(int style, qint64 value);
    static QString charsetName(const QString &read, QTextCodec *codec);

    QFileInfo m_tabFile;
    QFileInfo m_externalFile;
    TypeSource m_typeSource = Native;
    int m_version = 300;
    QTextCodec *m_codecFile;
    QTextCodec *m_codecData;
    QString m_fileCharset; // as read
    QString m_dataCharset;
    QVector<TabField> m_fields;
    QString m_clause; // the CoordSys clause of the header text
    TabOrvexParams m_orvex;
    TabMetadata m_metadata;
    TabRasterLayerProperties m_raster;
    bool m_hasRaster = false;
};

// The "File" line naming an external file: relative to the TAB file's folder
// when the file lies below it, else absolute.
void printExternalFileName(QTextStream &stream, const QString &tabDir, const QString &path);

} // namespace norvia::dp
