// tabdump FILE.tab [--bbox MINX MINY MAXX MAXY] [--count]
// tabdump --export DST.tab SRC.tab
// Without --count: a JSON line with the schema, the coordinate-system clause
// and the feature count, then one JSON line per feature (id, attrs, wkt,
// style). With --count: "features=N points=M" after reading every feature
// with its geometry and style. With --export: DST becomes a copy of SRC's
// file set whose records are then replaced by every feature of SRC through
// the table export; prints "exported=N failed=M".

#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/ThreadHeaps.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <optional>
#include <typeinfo>

using namespace norvia;

namespace {

// Reads or exports TAB tables from the command line, writing results to stdout and messages to
// stderr. main registers the TAB family and sets the default coordinate-system factory before it
// opens a table, then takes one of three paths: export, count or JSON dump. The two reading paths
// share one query, over the whole table or the given box, and step a single cursor through it. The
// helpers before main turn attribute values into geometries, styles, JSON values and vertex
// counts. Exit code 2 means bad usage; 1 means an exception or failed export rows.
struct Options
{
    QString path;
    std::optional<QRectF> bbox;
    bool countOnly = false;
    QString exportTo;
};

// An option with too few values after it falls through to the last branch, because the path branch
// takes nothing that starts with "--". A second plain argument ends there too, as the path is
// already set.
std::optional<Options> parseOptions(const QStringList &args)
{
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count")) {
            options.countOnly = true;
        } else if (args[i] == QLatin1String("--export") && i + 1 < args.size()) {
            // The step past DST keeps it from being read as the source: "--export b.tab a.tab"
            // gives exportTo b.tab and path a.tab.
            options.exportTo = args[++i];
        } else if (args[i] == QLatin1String("--bbox") && i + 4 < args.size()) {
            bool ok[4];
            const double v[4] = {args[i + 1].toDouble(&ok[0]), args[i + 2].toDouble(&ok[1]), args[i + 3].toDouble(&ok[2]),
                                 args[i + 4].toDouble(&ok[3])};
            if (!(ok[0] && ok[1] && ok[2] && ok[3]))
                return std::nullopt;
            // The corners 10 0 20 1 give left 10, top 0, width 10 and height 1. Corners given
            // maximum first would give negative sizes, so their order matters.
            options.bbox = QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
            i += 4;
        } else if (options.path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            options.path = args[i];
        } else {
            return std::nullopt;
        }
    }
    if (options.path.isEmpty())
        return std::nullopt;
    return options;
}

// Null when the variant is empty, holds another type or holds an object that is no geometry, so
// callers need to test only the result.
std::shared_ptr<geometry::Geometry> geometryOf(const QVariant &value)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(value.value<std::shared_ptr<serialization::Serializable>>());
}

std::shared_ptr<render::Style> styleOf(const QVariant &value)
{
    return std::dynamic_pointer_cast<render::Style>(value.value<std::shared_ptr<serialization::Serializable>>());
}

// The points of a line as its WKT counts them, when the WKT writer would
// take the line as it is: no empty or too short parts (GEOS refuses rings
// under 4 points), no coordinate it refuses to write.
std::optional<int> writablePoints(const QPolygonF &points, int least)
{
    // Lines pass 2 as the least count and rings pass 4, the size of a closed triangle.
    if (points.size() < least)
        return std::nullopt;
    // The comparison is negated so that NaN, which is not less than anything, is refused along
    // with infinities and huge values.
    for (const QPointF &p : points)
        if (!(std::abs(p.x()) < 1e120 && std::abs(p.y()) < 1e120))
            return std::nullopt;
    return points.size();
}

// One refused ring gives up the whole polygon, since a partial sum would differ from the WKT
// count. Without rings the sum is 0, the same as pointCount returns for an EMPTY text.
std::optional<int> polygonPoints(const geometry::PolygonImpl &polygon)
{
    int total = 0;
    for (const QPolygonF &ring : polygon.rings()) {
        const auto points = writablePoints(ring, 4);
        if (!points)
            return std::nullopt;
        total += *points;
    }
    return total;
}

// The sum of the parts' counts; nullopt without parts or when one has none.
template <typename PartPoints>
std::optional<int> sumOfParts(int count, PartPoints partPoints)
{
    if (count == 0)
        return std::nullopt;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const auto points = partPoints(i);
        if (!points)
            return std::nullopt;
        total += *points;
    }
    return total;
}

std::optional<int> linePoints(const geometry::LineString &line)
{
    // typeid sees the object's own class, so a subclass is left to the WKT count. After this check
    // the cast below cannot throw.
    if (typeid(line) != typeid(geometry::LineStringImpl))
        return std::nullopt;
    return writablePoints(dynamic_cast<const geometry::LineStringImpl &>(line).constPoints(), 2);
}

// The points of the regions and polylines the reader makes, counted without
// writing their WKT (which cost more than reading them); nullopt for any
// other shape, left to the WKT count.
std::optional<int> directPointCount(const geometry::Geometry &geometry)
{
    if (typeid(geometry) == typeid(geometry::PolygonImpl))
        return polygonPoints(dynamic_cast<const geometry::PolygonImpl &>(geometry));
    if (typeid(geometry) == typeid(geometry::LineStringImpl))
        return linePoints(dynamic_cast<const geometry::LineStringImpl &>(geometry));
    if (typeid(geometry) == typeid(geometry::MultiPolygonImpl)) {
        const auto &multi = dynamic_cast<const geometry::MultiPolygonImpl &>(geometry);
        return sumOfParts(multi.count(), [&multi](int i) {
            const geometry::PolygonImpl &part = multi.polygonAt(i);
            // The parts are checked one by one, because the container's type says nothing about
            // the class of each part.
            return typeid(part) == typeid(geometry::PolygonImpl) ? polygonPoints(part) : std::nullopt;
        });
    }
    if (typeid(geometry) == typeid(geometry::MultiLineStringImpl)) {
        const auto &multi = dynamic_cast<const geometry::MultiLineStringImpl &>(geometry);
        return sumOfParts(multi.count(), [&multi](int i) { return linePoints(multi.polylineAt(i)); });
    }
    return std::nullopt;
}

// Tries the direct count first and writes the WKT only when that gives nothing. A geometry that
// cannot write WKT counts as 0 points.
int pointCount(const geometry::Geometry &geometry)
{
    if (const auto direct = directPointCount(geometry))
        return *direct;
    const auto *wkt = dynamic_cast<const geometry::WktWkb *>(&geometry);
    if (!wkt)
        return 0;
    // Coordinates in the WKT: each vertex is one comma-separated pair.
    const QString text = wkt->exportToWkt();
    // An empty shape has no vertex, yet the sum below would give it at least 1.
    if (text.contains(QLatin1String("EMPTY")))
        return 0;
    // Commas between rings count as well, which keeps the sum right: two rings of 4 points have 3
    // + 1 + 3 = 7 commas, and so 8 points.
    return text.count(QLatin1Char(',')) + 1;
}

QJsonValue jsonValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.type()) {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::Double:
        // JSON numbers are held as doubles here, so whole numbers stay exact up to 2^53.
        return value.toDouble();
    case QVariant::Bool:
        return value.toBool();
    default:
        return value.toString();
    }
}

// The data source goes out through the parameter so that the caller keeps it beside the table. The
// provider is handed over as a plain pointer; main declares it before the sources, so it is
// destroyed after them.
std::shared_ptr<TabTable> openTable(TabDataProvider &provider, std::shared_ptr<TabDataSource> &source, const QString &path,
                                    dp::AccessMode mode)
{
    source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(QFileInfo(path).absoluteFilePath(), mode),
                                             &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

// The files of SRC's set, copied under DST's base name (over any old ones).
void copyFileSet(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    for (const char *suffix : {"tab", "dat", "dbf", "map", "id"}) {
        const QFileInfo file = utils::findExistingFileWithExtension(source, QString::fromLatin1(suffix));
        if (!file.exists())
            continue;
        // DST keeps the name as given; its companions follow its suffix's letter case.
        const QString copy = qstrcmp(suffix, "tab") == 0
            ? target.absoluteFilePath()
            : utils::makeByExtension(target, utils::makeSensitiveExtension(QString::fromLatin1(suffix), target.suffix()), QString())
                  .absoluteFilePath();
        // QFile::copy does not overwrite, so an old file has to go first. The result is ignored
        // because there may be none to remove.
        QFile::remove(copy);
        if (!QFile::copy(file.absoluteFilePath(), copy))
            throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(file.absoluteFilePath(), copy).toStdString());
    }
}

int exportTable(TabDataProvider &provider, const Options &options)
{
    // Has to come before copyFileSet, which removes files under DST's name: if DST were SRC
    // itself, the source would be deleted before it was copied.
    TabDataProvider::refuseSharedFiles(QFileInfo(options.path), QFileInfo(options.exportTo));
    copyFileSet(options.path, options.exportTo);
    std::shared_ptr<TabDataSource> sourceOfSource;
    std::shared_ptr<TabDataSource> sourceOfTarget;
    auto source = openTable(provider, sourceOfSource, options.path, dp::Access_ReadOnly);
    auto target = openTable(provider, sourceOfTarget, options.exportTo, dp::Access_ReadWrite);
    // Connected before the export starts, so that notices pushed during it reach stderr and stay
    // apart from the result line on stdout.
    QObject::connect(NotificationManager::instance(), &NotificationManager::pushed, [](const Notification &n) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(n.title()), qUtf8Printable(n.text()));
    });
    dp::ProviderExportContext context;
    context.sourceSchema = source->tableSchema();
    const dp::TableSchema targetSchema = target->tableSchema();
    // For each target column, the place of the source column with the same name: source (num,
    // name) and target (name, num) give {1, 0}.
    QVector<int> from;
    for (const QString &name : targetSchema.names())
        from.append(context.sourceSchema.tryIndexOf(name));
    context.setTargetSchema(dp::ModifiedTableSchema(targetSchema.attributes(), from));
    auto cursor = source->select(dp::QuerySelectAll(context.sourceSchema.names()));
    const dp::FeatureIdMap ids = target->exportCursor(*cursor, context);
    // The program never enters an event loop, so events still queued in this thread are handled
    // here, before the result is printed.
    QCoreApplication::processEvents();
    // The first number is the target's row count after the export, not a tally kept while
    // exporting.
    std::printf("exported=%llu failed=%d\n", static_cast<unsigned long long>(target->count(dp::QuerySelectAll())),
                target->exportFailures());
    return target->exportFailures() == 0 ? 0 : 1;
}

void writeLine(const QJsonObject &object)
{
    // The compact form has no line breaks, and JSON escapes those inside strings, so each object
    // stays on one line.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char **argv)
{
    norvia::utils::growThreadHeapsInLargeSteps();
    // Font symbols measure their fonts: a GUI application, without a display.
    // The minimal platform loads the font database when a font is first
    // used; offscreen loads it on exit even when none was.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    norvia::log::keepConsoleQuiet();
    // Qt picks its platform while this object is constructed, so the variable must be set before
    // this line.
    QGuiApplication app(argc, argv);
    norvia::tab::registerTabFamily();
    // Qt has already taken out the arguments it handles itself, such as -platform, which
    // parseOptions would otherwise take for the path.
    const auto options = parseOptions(app.arguments());
    if (!options) {
        std::fputs("usage: tabdump FILE.tab [--bbox MINX MINY MAXX MAXY] [--count]\n"
                   "       tabdump --export DST.tab SRC.tab\n",
                   stderr);
        return 2;
    }
    // Starts empty and is removed when main returns, so no user files from earlier runs influence
    // the output.
    QTemporaryDir userDir;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(userDir.path()),
                                                      QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();

    try {
        TabDataProvider provider;
        if (!options->exportTo.isEmpty())
            return exportTable(provider, *options);
        std::shared_ptr<TabDataSource> source;
        auto table = openTable(provider, source, options->path, dp::Access_ReadOnly);
        const dp::TableSchema schema = table->tableSchema();
        const QStringList names = schema.names();
        std::unique_ptr<dp::TableQuery> query;
        // The box is read in the table's own coordinate system: its numbers are passed on without
        // conversion.
        if (options->bbox)
            query = std::make_unique<dp::QuerySelectInMbr>(dp::GeoRect(*options->bbox, table->coordSystem()), names);
        else
            query = std::make_unique<dp::QuerySelectAll>(names);
        const int geometryIndex = schema.tryIndexOf(QStringLiteral("object"));
        // Matched by exact case, as in the feature loop below, so that the schema line and the
        // feature lines leave out the same column.
        const int styleIndex = schema.tryIndexOf(QStringLiteral("tr$$_rendition"), Qt::CaseSensitive);

        auto cursor = table->select(*query);
        if (options->countOnly) {
            quint64 features = 0;
            quint64 points = 0;
            while (cursor->moveNext()) {
                ++features;
                const auto feature = cursor->item();
                // Looked up in the feature's own schema, as the dump does. A feature without a
                // geometry still counts as a feature and adds no points.
                const int at = feature->schema().tryIndexOf(QStringLiteral("object"));
                if (at >= 0)
                    if (const auto geometry = geometryOf(feature->getAttribute(at)))
                        points += quint64(pointCount(*geometry));
            }
            std::printf("features=%llu points=%llu\n", static_cast<unsigned long long>(features),
                        static_cast<unsigned long long>(points));
            return 0;
        }

        QJsonArray fields;
        for (int i = 0; i < schema.count(); ++i) {
            if (i == geometryIndex || i == styleIndex)
                continue;
            fields.append(QJsonObject{{QStringLiteral("name"), schema.attribute(i).name()},
                                      {QStringLiteral("type"), schema.attribute(i).type()}});
        }
        const auto system = table->coordSystem();
        // The count uses the same query as the cursor, so with a box it covers only the features
        // in that box.
        writeLine({{QStringLiteral("schema"), fields},
                   {QStringLiteral("coordsys"), system ? system->prjStr() : QString()},
                   {QStringLiteral("features"), double(table->count(*query))}});

        const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
        while (cursor->moveNext()) {
            const auto feature = cursor->item();
            QJsonObject attrs;
            QJsonObject line{{QStringLiteral("id"), feature->id().toInt()}};
            for (int i = 0; i < feature->schema().count(); ++i) {
                const QString name = feature->schema().attribute(i).name();
                if (name.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0) {
                    const auto geometry = geometryOf(feature->getAttribute(i));
                    // The key is written even without a geometry, with a null value, so a reader
                    // can tell "no geometry" from "no such column".
                    const auto *wkt = geometry ? dynamic_cast<const geometry::WktWkb *>(geometry.get()) : nullptr;
                    line.insert(QStringLiteral("wkt"), wkt ? QJsonValue(wkt->exportToWkt()) : QJsonValue::Null);
                } else if (name == QLatin1String("tr$$_rendition")) {
                    const auto style = styleOf(feature->getAttribute(i));
                    // Without a style the clause is a null string, which becomes JSON null; an
                    // empty clause that is not null would be written as "".
                    const QString clause = style ? translator.stringFromStyle(style) : QString();
                    line.insert(QStringLiteral("style"), clause.isNull() ? QJsonValue::Null : QJsonValue(clause));
                } else {
                    attrs.insert(name, jsonValue(feature->getAttribute(i)));
                }
            }
            // QJsonObject keeps its keys sorted, so inserting attrs last does not put it last in
            // the output.
            line.insert(QStringLiteral("attrs"), attrs);
            writeLine(line);
        }
    } catch (const std::exception &error) {
        // Lines written before the exception stay on stdout, so a caller must check the exit code
        // before it relies on the output.
        std::fprintf(stderr, "tabdump: %s\n", error.what());
        return 1;
    }
    return 0;
}
