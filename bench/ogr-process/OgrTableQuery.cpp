// One selection (or count) by a rectangle on an OGR file through our OGR
// table, as a whole process: OGR_TABLE_QUERY FILE MINX MINY MAXX MAXY [--count].
// Prints the number of features.

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>

#include <gdal.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    // The program's name counts as an argument, so 6 means the file and four numbers, and 7 adds
    // the flag. Exit code 2 marks wrong usage and 1 a table that couldn't be opened.
    if (argc != 6 && argc != 7) {
        std::fputs("usage: ogr_table_query FILE MINX MINY MAXX MAXY [--count]\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The factory is given this folder's path, so the folder is a local of main and stays until
    // the end.
    QTemporaryDir user;
    auto factory = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                              QStringLiteral("en"));
    norvia::cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
    norvia::registerOgrTypes();
    norvia::OgrDataProvider::setCustomSettings();
    GDALAllRegister();
    auto definition = std::make_shared<norvia::OgrFileDefinition>(QString::fromLocal8Bit(argv[1]));
    definition->setAccessMode(norvia::dp::Access_ReadOnly);
    auto source = std::make_shared<norvia::OgrDataSource>(definition, nullptr);
    const auto table = std::dynamic_pointer_cast<norvia::OgrTable>(
        source->openDataObject(std::make_shared<norvia::dp::NamedObjectDefinition>()));
    // The cast gives null both when nothing was opened and when the object is no OgrTable.
    if (!table)
        return 1;
    // The rectangle is built from its minimum and maximum corners, so Qt's "top" is the smallest y
    // here.
    const QRectF rect(QPointF(std::atof(argv[2]), std::atof(argv[3])), QPointF(std::atof(argv[4]), std::atof(argv[5])));
    const norvia::dp::GeoRect window(rect, table->coordSystem());
    unsigned long long features = 0;
    if (argc == 7 && std::strcmp(argv[6], "--count") == 0) {
        // Counting asks for no columns, while the selection below names all of them and walks the
        // cursor to its end, so every row is really fetched.
        features = table->count(norvia::dp::QuerySelectInMbr(window));
    } else {
        auto cursor = table->select(norvia::dp::QuerySelectInMbr(window, table->tableSchema().names()));
        while (cursor->moveNext())
            ++features;
    }
    std::printf("%llu\n", features);
    return 0;
}
