/*
 * Formats the report as text lines or HTML tables and writes the SVG and TAB files that go with
 * it. The base class holds the output device and what gathers between calls: pending features,
 * search estimations and the failure flag; the two subclasses decide the layout. A table is
 * written as writeHeader, then cells from the first column to the last, then closeRow and
 * endTable. endTable also puts out the gathered estimations as a table of their own. The HTML
 * stream tracks the open row, so its cells must come in column order.
 */
#include "DunmoreStream.h"

#include "MapVisualization.h"

#include <norvia/dp/Cursor.h>
#include <norvia/mimap/RTree.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabTable.h>

#include <QDebug>
#include <QFileInfo>

#include <cstdio>

namespace norvia::dunmore {

// The names stand in the order of the Column values: 0 to 14 for the file table, 15 to 21 for the
// estimations. "File path" appears twice because both tables begin with it. A column outside 0 to
// 21 gives an empty string.
QString columnName(int column)
{
    static const char *const names[] = {
        "File path", "File size", "Tree depth", "Low clustered nodes", "Medium clustered nodes",
        "Highly clustered nodes", "Ultra clustered nodes", "Root clusterization", "Index block count",
        "Index used bytes", "Index free bytes", "Object block count", "Object used bytes", "Object free bytes",
        "Visualization", "File path", "Estimation", "Minimal time taken (ms)", "Maximal time taken (ms)",
        "Average time taken (ms)", "Mean time taken (ms)", "Results count"};
    return column >= 0 && column <= LastEstimationColumn ? QString::fromLatin1(names[column]) : QString();
}

DunmoreStream::DunmoreStream(const QString &outputFile)
{
    if (outputFile.isEmpty()) {
        // Static, so it outlives each stream and is opened only once. The destructor closes only a
        // named file, which leaves the standard output usable for a later stream.
        static QFile standardOutput;
        if (!standardOutput.isOpen())
            standardOutput.open(stdout, QIODevice::WriteOnly);
        out.setDevice(&standardOutput);
        return;
    }
    file = std::make_unique<QFile>(outputFile);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OutputError(QStringLiteral("Cannot open output file %1: %2").arg(outputFile, file->errorString()).toStdString());
    out.setDevice(file.get());
}

DunmoreStream::~DunmoreStream()
{
    // Buffered text has to reach the device before it is detached and the file closed. The closing
    // tags of an HTML page are already in the buffer, since the derived destructor runs first.
    out.flush();
    out.setDevice(nullptr);
    if (file)
        file->close();
}

void DunmoreStream::addEstimations(const std::vector<SearchEstimation> &records)
{
    estimations.insert(estimations.end(), records.begin(), records.end());
}

void DunmoreStream::writeEstimations()
{
    if (!speedFlag || estimations.empty())
        return;
    writeEstimationsTitle();
    writeHeader(FirstEstimationColumn, LastEstimationColumn);
    for (const SearchEstimation &e : estimations) {
        // The values follow columns 15 to 21 in order; the seventh, at 15 + 6 = 21, is the last
        // column and ends an HTML row.
        const QVariant values[] = {e.filePath, e.windowName, e.minimalMs(), e.maximalMs(),
                                   e.averageMs(), e.meanMs(), qulonglong(e.results)};
        for (int i = 0; i < 7; ++i)
            writeCell(FirstEstimationColumn + i, FirstEstimationColumn, LastEstimationColumn, values[i]);
    }
    // Cleared before endTable, which calls this method again: the second call finds nothing and
    // returns. The other way round the two would call each other without end.
    estimations.clear();
    endTable();
}

void DunmoreStream::writeVisualization(const MapVisualization &visualization)
{
    if (pendingFeatures.isEmpty())
        return;
    // Taken out before anything can throw, so that the blocks of this file never end up in the
    // table of the next one.
    QVector<dp::FeaturePtr> features;
    features.swap(pendingFeatures);
    const QString path = visualization.tablePath();
    TabDataProvider provider;
    const dp::DataSourcePtr source = provider.createDataSource(std::make_shared<dp::FileDefinition>(path));
    // Without a source there are no options either, so offered stays null and the throw below
    // covers both cases. After it, source is known to be set.
    const auto options = source ? source->dataObjectCreationOptions() : std::nullopt;
    const dp::TableSchemaSpec *offered = nullptr;
    for (const auto &option : options.value_or(dp::DataSource::CreationOptions())) {
        if ((offered = dynamic_cast<const dp::TableSchemaSpec *>(option.get())))
            break;
    }
    if (!offered)
        throw std::runtime_error(QStringLiteral("%1 offers no table creation option")
                                     .arg(source ? QString::fromLatin1(source->metaObject()->className()) : path)
                                     .toStdString());
    // The offered spec is const, so a copy receives the visualization's schema.
    auto spec = std::make_unique<dp::TableSchemaSpec>(*offered);
    spec->setSchema(visualization.tableSchema());
    // Null both when nothing was created and when the object is of another type than TabTable.
    const auto table = std::dynamic_pointer_cast<TabTable>(source->createDataObject(std::move(spec)));
    if (!table)
        throw std::runtime_error(QStringLiteral("Cannot create %1").arg(path).toStdString());
    table->setMapTreeProperties(mimap::rtree::MapTreeProperties(27));
    dp::InMemorySequence cursor(features);
    dp::ProviderExportContext context;
    context.sourceSchema = visualization.tableSchema();
    context.setTargetSchema(dp::ModifiedTableSchema(visualization.tableSchema()));
    table->exportCursor(cursor, context);
}

QString DunmoreStream::writeTable(const MapVisualization &visualization)
{
    try {
        // The qualified name bypasses the virtual call. A plain call would reach the subclass's
        // override, which calls writeTable, and so on without end.
        DunmoreStream::writeVisualization(visualization);
        return QString();
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Cannot write %1: %2").arg(visualization.tablePath(), QString::fromUtf8(e.what()));
        qCritical().noquote() << text;
        failures = true;
        return text;
    }
}

bool DunmoreStream::writeSvgFile(const MapVisualization &visualization, const QByteArray &svg)
{
    const QString path = visualization.svgPath();
    // The old picture goes first, so a failed write does not leave one from an earlier run that
    // looks current. An empty SVG counts as a failure too, and then no file is created.
    QFile::remove(path);
    QFile svgFile(path);
    if (svg.isEmpty() || !svgFile.open(QIODevice::WriteOnly) || svgFile.write(svg) != svg.size()) {
        qCritical().noquote() << "Cannot write" << path << svgFile.errorString();
        failures = true;
        return false;
    }
    return true;
}

// ---- Text --------------------------------------------------------------------------

DunmoreTextStream::DunmoreTextStream(const QString &outputFile) : DunmoreStream(outputFile) {}

// Picture and table are reported separately; a picture that cannot be written does not hold back
// the table.
void DunmoreTextStream::writeVisualization(const MapVisualization &visualization)
{
    const QString path = visualization.svgPath();
    if (writeSvgFile(visualization, visualization.toSvg()))
        out << "Visualization: " << path << Qt::endl;
    else
        out << "Visualization: cannot write " << path << Qt::endl;
    const QString failure = writeTable(visualization);
    if (!failure.isEmpty())
        out << "Visualization: " << failure << Qt::endl;
}

void DunmoreTextStream::writeDirectory(const QString &path)
{
    out << "Processing directory " << QFileInfo(path).absoluteFilePath() << Qt::endl;
}

void DunmoreTextStream::writeEstimationsTitle() { out << "Estimations:" << Qt::endl; }

void DunmoreTextStream::writeNotMap() { out << "Not a .map" << Qt::endl; }

// Text has no table to close, but this is still the point where the gathered estimations are put
// out.
void DunmoreTextStream::endTable() { writeEstimations(); }

// The row limits are not needed, as each value has a line of its own: column 1 with the value 2048
// gives "File size:2048". Column 0 opens the block of a file.
void DunmoreTextStream::writeCell(int column, int, int, const QVariant &value)
{
    if (column == FirstFileColumn)
        out << "Processing " << value.toString() << Qt::endl;
    else
        out << columnName(column) << ':' << value.toString() << Qt::endl;
}

void DunmoreTextStream::writeHeader(int, int) {}

void DunmoreTextStream::writeFailure(const QString &message) { out << "Error: " << message << Qt::endl; }

// ---- HTML --------------------------------------------------------------------------

DunmoreHtmlStream::DunmoreHtmlStream(const QString &outputFile) : DunmoreStream(outputFile)
{
    out << "<html><head><style>\ntable, th, td {border: 1px solid black}\n</style></head><body>";
}

DunmoreHtmlStream::~DunmoreHtmlStream() { out << "</body></html>"; }

// Pass escape as false only for text that is already markup, with its variable parts escaped by
// the caller. Both arguments go into one arg call, so a "%1" inside the text is not replaced.
void DunmoreHtmlStream::element(const QString &tag, const QString &text, bool escape)
{
    out << QStringLiteral("<%1>%2</%1>").arg(tag, escape ? text.toHtmlEscaped() : text);
}

void DunmoreHtmlStream::writeHeader(int first, int last)
{
    out << "<table><tr>";
    for (int c = first; c <= last; ++c)
        element(QStringLiteral("th"), columnName(c));
    out << "</tr>";
}

void DunmoreHtmlStream::writeCell(int column, int first, int last, const QVariant &value)
{
    // The first column starts a row. A previous row left short is closed before rowLast changes,
    // because it is filled up to its own last column.
    if (column == first) {
        closeRow();
        out << "<tr>";
        rowLast = last;
    }
    element(QStringLiteral("td"), value.toString());
    rowColumn = column;
    if (column == last) {
        out << "</tr>";
        rowColumn = -1;
    }
}

void DunmoreHtmlStream::emptyCellsUpTo(int last)
{
    // From rowColumn 1 to a last column of 14 this adds 13 cells, for columns 2 to 14.
    for (; rowColumn < last; ++rowColumn)
        out << "<td></td>";
    out << "</tr>";
    rowColumn = -1;
}

void DunmoreHtmlStream::closeRow()
{
    // Does nothing when no row is open, so it may be called repeatedly.
    if (rowColumn >= 0)
        emptyCellsUpTo(rowLast);
}

void DunmoreHtmlStream::writeDirectory(const QString &path)
{
    element(QStringLiteral("div"), QStringLiteral("Directory: ") + path);
}

void DunmoreHtmlStream::writeEstimationsTitle() { element(QStringLiteral("div"), QStringLiteral("Estimations:")); }

void DunmoreHtmlStream::writeNotMap()
{
    // Expects a row holding only the path. The message takes column 1 and 13 empty cells follow,
    // which makes the 15 columns of the header.
    element(QStringLiteral("td"), QStringLiteral("Not a .map"));
    ++rowColumn;
    emptyCellsUpTo(LastFileColumn);
}

void DunmoreHtmlStream::writeFailure(const QString &message)
{
    // A row that is already complete has no cell left for the message, so nothing is added to the
    // page. Otherwise the message takes the next column: after the file size that is column 2,
    // followed by 12 empty cells.
    if (rowColumn < 0)
        return;
    element(QStringLiteral("td"), QStringLiteral("Error: ") + message);
    ++rowColumn;
    closeRow();
}

void DunmoreHtmlStream::endTable()
{
    // Row, table, then estimations: these open a table of their own, which would otherwise be
    // nested in this one.
    closeRow();
    out << "</table>";
    writeEstimations();
}

void DunmoreHtmlStream::writeVisualization(const MapVisualization &visualization)
{
    // Rendered once and used twice, embedded in the page and written as the file behind the link.
    // The link holds only the file name, so it is resolved against the page's own location.
    const QByteArray svg = visualization.toSvg();
    const QString image = QStringLiteral("<img src=\"data:image/svg+xml;base64,%1\" width=\"200\"/>")
                              .arg(QString::fromLatin1(svg.toBase64()));
    const QString path = visualization.svgPath();
    const QString failure = writeTable(visualization);
    const QString note = failure.isEmpty() ? QString() : QStringLiteral("<br/>") + failure.toHtmlEscaped();
    if (writeSvgFile(visualization, svg))
        element(QStringLiteral("td"),
                QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>").arg(QFileInfo(path).fileName().toHtmlEscaped(), image)
                    + note,
                false);
    else
        element(QStringLiteral("td"), image + QStringLiteral("<br/>Cannot write ") + path.toHtmlEscaped() + note, false);
    // Set outright because this cell bypasses writeCell; the columns before it must have been
    // written by now. As column 14 is also the last of a file row, the row is ended here, and a
    // later closeRow adds nothing.
    rowColumn = VisualizationColumn;
    if (rowLast == VisualizationColumn) {
        out << "</tr>";
        rowColumn = -1;
    }
}

} // namespace norvia::dunmore
