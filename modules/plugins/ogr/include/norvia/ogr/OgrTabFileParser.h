#pragma once
// Writes the TAB headers that point at OGR sources: "SHAPEFILE" and "DBF"
// headers naming the DBF file, and "FME" headers whose metadata name the
// format, the layer and the source file. Used on the stack; the caller sets
// the TAB file (and, for DBF and shapefile headers, the external file) first.
//
// The header text is in the parser's file codec, with a byte-order mark;
// UTF-8 and UTF-16 headers are of version 1520 at least.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/TabFileParser.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/CoordSystemFwd.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

class QTextCodec;
class QTextStream;

namespace norvia {

class OgrSimpleAttributeDefinition;
class OgrTable;

class NORVIA_OGR_EXPORT OgrTabFileParser : public dp::TabFileParser
{
    Q_DECLARE_TR_FUNCTIONS(OgrTabFileParser)
public:
    using Plan = dp::AttributePlan<OgrSimpleAttributeDefinition>;

    // Header and data text in codec.
    explicit OgrTabFileParser(QTextCodec *codec);

    void saveTabHeader(QTextStream &stream, const QVector<dp::TabField> &fields, const QString &type) const;
    void saveTabHeader(QTextStream &stream, const Plan &plan, const QString &type) const;

    // Nothing for a null table.
    void saveFME(QTextStream &stream, const OgrTable *table, const QString &format);
    void saveDBF(QTextStream &stream, const OgrTable *table) const;
    void saveShp(QTextStream &stream, const OgrTable *table);

    // Decimals are widened by their decimals and point; wider than 20 they
    // are written as Float. std::runtime_error when a ".shp" external file
    // has no ".dbf" beside it.
    void saveShpTab(QTextStream &stream, const cs::CoordSystemPtr &system, const Plan &plan);

    // The charset the "Type" line declares: that of the data codec.
    QString charsetDeclarationInTab() const;

    // Writes a header into a file beside tabFile and renames it over tabFile
    // once complete; std::runtime_error "Ошибка создания файла '%1'" when the
    // file cannot be written. Whatever write throws leaves tabFile untouched.
    static void writeFile(const QFileInfo &tabFile, const std::function<void(QTextStream &)> &write);
};

} // namespace norvia
