/*
 * Turns an opened kit map into a raster TAB file and decides which TAB files belong to the kit map
 * provider. An export passes from the extension, which fills in the raster block, to the parser,
 * which finds the kit file behind the object and writes the text. The TAB path has to be set on
 * the parser before saving, since both the output path and the folder for the file reference come
 * from it. The two free functions convert between layer settings and the raster block.
 */
#include "PanoramaTabFile.h"

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TextStreamFromFile.h>

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace norvia {

dp::RasterDisplaySettings displaySettingsOf(const dp::TabRasterLayerProperties &tab)
{
    dp::RasterDisplaySettings settings;
    // A TAB stores opacity, a layer stores transparency. Opacity 70 gives 30, and out-of-range
    // values are clamped first, so 130 gives 0 and -5 gives 100.
    settings.transparency = 100 - qBound(0, tab.opacity, 100);
    settings.useTransparentColor = tab.useTransparentColor;
    settings.transparentColor = tab.transparentColor;
    settings.grayscale = tab.grayscale;
    return settings;
}

dp::TabRasterLayerProperties tabPropertiesOf(const render::PanoramaLayerProperties &layer)
{
    dp::TabRasterLayerProperties tab;
    tab.useTransparentColor = layer.useTransparentColor();
    tab.grayscale = layer.grayscale();
    tab.transparentColor = QColor(layer.transparentColor());
    tab.opacity = 100;
    tab.brightness = 50;
    tab.contrast = 50;
    return tab;
}

void PanoramaTabFileParser::saveImpl(const QFileInfo &kitFile) const
{
    const QString path = tabFile().absoluteFilePath();
    utils::TextStreamFromFile stream(path, QIODevice::WriteOnly | QIODevice::Text);
    // Builds the exception at the moment of failure, so errorString() describes the step that has
    // just failed, be it opening or committing.
    const auto failed = [&] {
        return std::runtime_error(
            QCoreApplication::translate("QObject", "Ошибка создания файла '%0'%1")
                .arg(path, QStringLiteral(". ") + stream.errorString())
                .toStdString());
    };
    if (!stream.isOpen())
        throw failed();
    stream.setCodec(codecFile());
    printHeaderBlock(stream);
    // The TAB's own folder is passed along so that a kit file lying beside it is named without its
    // path.
    dp::printExternalFileName(stream, tabFile().absolutePath(), kitFile.absoluteFilePath());
    stream << " Type RASTER\n";
    printRasterProperties(stream);
    // Write errors are not checked line by line; a failed commit is what reports them.
    if (!stream.commit())
        throw failed();
}

void PanoramaTabFileParser::save(const PanoramaDataObject *data) const
{
    if (!data)
        return;
    const auto definition = dp::fileDefFromObject(data);
    // Without a file definition on the object, the name already held by the parser is used.
    saveImpl(definition ? QFileInfo(definition->path()) : externalFile());
}

bool PanoramaTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    return parser.typeSource() == dp::TabFileParser::Raster
           && utils::hasSuffix(parser.externalFile(), QStringList{QStringLiteral("map"), QStringLiteral("rsw"),
                                                                  QStringLiteral("mtw"), QStringLiteral("sit"),
                                                                  QStringLiteral("mpt")});
}

dp::DataSourceDefinitionPtr PanoramaTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::FileDefinition>(parser.tabFile().absoluteFilePath(), dp::Access_ReadOnly);
}

int PanoramaTabFileExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *)
{
    // The cast gives null both for a null object and for one of another provider; either returns 2
    // before a file is touched.
    const auto *data = dynamic_cast<PanoramaDataObject *>(object);
    if (!data)
        return 2;
    PanoramaTabFileParser parser;
    parser.setTabFile(QFileInfo(tabFile.absoluteFilePath()));
    dp::TabRasterLayerProperties raster;
    raster.useTransparentColor = true;
    raster.grayscale = false;
    raster.transparentColor = data->panoramaInterface()->getBackColor();
    raster.opacity = 100;
    raster.brightness = 50;
    raster.contrast = 50;
    parser.setRasterProperties(raster);
    parser.save(data);
    // Reached only after a successful write, because a failed one leaves save() as an exception.
    return 1;
}

} // namespace norvia
