// Our provider: every feature (or those of the windows) with its geometry,
// style and fields, as a program that opens one table would.

#include "QueryArgs.h"

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/utils/ThreadHeaps.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace norvia;

// Opens one table read-only and reads every attribute of each feature, with one select over
// everything or one select per window, then prints the total in the same form as ogr_query. The
// set-up comes in a fixed order: the platform variable is set before the application object is
// made, and the coordinate system factory is installed and initialised before the table is opened.
int main(int argc, char **argv)
{
    utils::growThreadHeapsInLargeSteps();
    const auto args = bench::parseQueryArgs(argc, argv);
    if (!args.ok) {
        std::fputs("usage: tab_query FILE [--bbox MINX MINY MAXX MAXY | --windows N MINX MINY MAXX MAXY]\n", stderr);
        return 2;
    }
    // As tabdump: fonts load when first used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    log::keepConsoleQuiet();
    QGuiApplication app(argc, argv);
    tab::registerTabFamily();
    // An empty directory for the factory's second path, so no files of an earlier run are found
    // there; it is deleted on exit.
    QTemporaryDir user;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()), QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();

    TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(QFileInfo(QString::fromStdString(args.path)).absoluteFilePath(), dp::Access_ReadOnly),
        &provider);
    const auto table = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    const QStringList names = table->tableSchema().names();
    const auto readAll = [&names](dp::Cursor &cursor) {
        long long count = 0;
        while (cursor.moveNext()) {
            const auto feature = cursor.item();
            for (int i = 0; i < names.size(); ++i)
                (void)feature->getAttribute(i);
            ++count;
        }
        return count;
    };
    long long total = 0;
    if (args.windows.empty()) {
        // The cursor from select() is a temporary that lives until the end of the statement, and
        // so for the whole of readAll().
        total = readAll(*table->select(dp::QuerySelectAll(names)));
    } else {
        for (const auto &w : args.windows) {
            const QRectF rect(QPointF(w.minX, w.minY), QPointF(w.maxX, w.maxY));
            // Each window gets its own cursor, and a feature that lies in two windows is counted
            // in both.
            total += readAll(*table->select(dp::QuerySelectInMbr(dp::GeoRect(rect, table->coordSystem()), names)));
        }
    }
    std::printf("%lld\n", total);
    return 0;
}
