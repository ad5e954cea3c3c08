// retile_run SOURCE RESULT gtiff|gpkg TILE: builds the tile pyramid of
// SOURCE into RESULT as the pyramid dialog does; exit code 0 when built.

#include <norvia/app/RetileGpkg.h>

#include <norvia/Logger.h>

#include <gdal.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    norvia::log::installDefaultHandler();
    norvia::log::keepConsoleQuiet();
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: retile_run SOURCE RESULT gtiff|gpkg TILE\n");
        return 2;
    }
    GDALAllRegister();
    norvia::RetileGpkg builder{QFileInfo(arguments[1])};
    builder.setResultFile(QFileInfo(arguments[2]));
    builder.setOutputKind(arguments[3] == QLatin1String("gpkg") ? norvia::RetileGpkg::GeoPackage
                                                                 : norvia::RetileGpkg::GeoTiff);
    builder.setTileSize(arguments[4].toInt());
    try {
        return builder.exec() == norvia::RetileGpkg::Built ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
