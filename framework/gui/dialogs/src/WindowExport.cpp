/*
 * Writes a map view as a picture or a GeoPDF, and a report as a picture or to a printer. Drawing
 * goes through runOffGuiThread(), which works in a second thread while the calling thread keeps an
 * event loop running; picture files are then written on the calling thread, by GDAL for TIFF and
 * PDF and by QImageWriter for the rest. Georeference carries the corner, pixel size and coordinate
 * system of the view into the file itself or into a world file and a .prj beside it. Failures
 * detected here are thrown by fail().
 */
#include <norvia/gui/WindowExport.h>

#include <norvia/gui/MapView.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/ReportPainter.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextStream>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace norvia::gui {

namespace {

// The text is stored as UTF-8, so a handler has to read what() with QString::fromUtf8 to keep the
// Cyrillic letters.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Lower case, so that "MAP.TIF" is matched like "map.tif".
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// The map view's picture at its extent and size, its layers copied for the drawing thread.
QImage renderMapView(const MapView &view, double dpi)
{
    const render::Map *map = view.map();
    if (!map)
        fail(QCoreApplication::translate("WindowExport", "В окне нет карты"));
    // Owns the copies until the drawing is over; the worker gets only plain pointers to them and
    // does not touch the map's own layers.
    std::vector<std::unique_ptr<render::Layer>> layers;
    for (const render::Layer *layer : map->rootGroup()->visibleLayers()) {
        std::unique_ptr<render::Layer> copy(layer->clone());
        if (!copy)
            continue;
        // Ends the copy's tie to this thread's event processing before another thread uses it. Qt
        // lets an object be moved away only from the thread it belongs to, so this happens here
        // and not in the worker.
        copy->moveToThread(nullptr);
        layers.push_back(std::move(copy));
    }
    // A copy taken before the event loop starts, so a change of the view during the drawing does
    // not reach the renderer.
    const render::MapViewport viewport = view.mapViewport();
    QImage image;
    runOffGuiThread([&] {
        QList<const render::Layer *> drawn;
        for (const auto &layer : layers)
            drawn.append(layer.get());
        image = render::MapRenderer().render(drawn, viewport, dpi);
    });
    if (image.isNull())
        fail(QCoreApplication::translate("WindowExport", "Не удалось нарисовать карту"));
    return image;
}

double screenDpi(const MapView &view)
{
    return view.logicalDpiX() > 0 ? view.logicalDpiX() : 96;
}

// The top-left corner and the pixel size of the picture of the viewport.
struct Georeference
{
    double left = 0;
    double top = 0;
    double pixel = 1;
    QString wkt;
};

Georeference georeferenceOf(const MapView &view)
{
    const render::MapViewport &viewport = view.mapViewport();
    const QRectF scene = viewport.sceneRect();
    Georeference g;
    // The device offset leads from the scene's corner to the picture's. With scale 2, scene left
    // 100, scene top 500 and a device rectangle at (10, 5), the picture's corner is at 100 - 20 =
    // 80 and 500 + 10 = 510.
    g.pixel = viewport.scale();
    // The scene's y axis points up: its top edge is the rectangle's bottom().
    g.left = scene.left() - viewport.deviceRect().left() * g.pixel;
    g.top = scene.bottom() + viewport.deviceRect().top() * g.pixel;
    // The view's system: the map's, else its first layer's.
    if (const cs::CoordSystemPtr system = viewport.coordSystem()) {
        try {
            g.wkt = system->exportToWkt();
        } catch (const std::exception &) {
            // A system without a WKT form (a plane of its own) is written without one.
        }
    }
    return g;
}

// An RGB copy of the picture in a GDAL memory dataset with the georeference.
handles::GdalDataset memoryDataset(const QImage &picture, const Georeference *g)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    GDALDriverH memory = GDALGetDriverByName("MEM");
    if (!memory)
        fail(QStringLiteral("GDAL MEM driver missing"));
    handles::GdalDataset dataset(GDALCreate(memory, "", rgb.width(), rgb.height(), 3, GDT_Byte, nullptr));
    if (!dataset)
        fail(QString::fromUtf8(CPLGetLastErrorMsg()));
    for (int band = 0; band < 3; ++band) {
        for (int y = 0; y < rgb.height(); ++y) {
            // Copied line by line, because QImage pads each line to a multiple of 4 bytes: 5
            // pixels take 15 bytes but occupy 16. The band is the offset into the pixel and the
            // step is 3, so band 1 takes bytes 1, 4, 7, the green ones. GDAL only reads the buffer
            // when writing, which permits the const_cast.
            auto *row = const_cast<uchar *>(rgb.constScanLine(y)) + band;
            if (GDALRasterIO(GDALGetRasterBand(dataset.get(), band + 1), GF_Write, 0, y, rgb.width(), 1, row,
                             rgb.width(), 1, GDT_Byte, 3, 0)
                != CE_None)
                fail(QString::fromUtf8(CPLGetLastErrorMsg()));
        }
    }
    if (g) {
        // The row step is negative because rows run down while the y axis points up.
        double transform[6] = {g->left, g->pixel, 0, g->top, 0, -g->pixel};
        GDALSetGeoTransform(dataset.get(), transform);
        if (!g->wkt.isEmpty())
            GDALSetProjection(dataset.get(), g->wkt.toUtf8().constData());
    }
    return dataset;
}

void copyWithGdal(GDALDatasetH source, const char *driverName, const QString &path, const QStringList &options)
{
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver)
        fail(QCoreApplication::translate("WindowExport", "Нет драйвера GDAL %1").arg(QString::fromLatin1(driverName)));
    std::vector<QByteArray> texts;
    // Borrows the buffers of texts, which therefore has to live until GDALCreateCopy returns. The
    // null entry added below ends the list.
    std::vector<char *> list;
    for (const QString &option : options)
        texts.push_back(option.toUtf8());
    for (QByteArray &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    // Clears older errors, so that the message reported below belongs to this copy.
    CPLErrorReset();
    handles::GdalDataset written(
        GDALCreateCopy(driver, QFile::encodeName(path).constData(), source, FALSE, list.data(), nullptr, nullptr));
    if (!written)
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан: %2")
                 .arg(path, QString::fromUtf8(CPLGetLastErrorMsg())));
    // The dataset must be closed before the file is examined, since GDAL may write data only at
    // closing. Errors at that point give no return value, hence the look at the file and its size.
    written.reset();
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан").arg(path));
}

void writeText(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
    // leaves an existing file as it was. commit() also reports an earlier failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан: %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit())
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан: %2").arg(path, file.errorString()));
}

// The world file names the centre of the top-left pixel.
void writeWorldFile(const QString &picture, const Georeference &g)
{
    const QFileInfo info(picture);
    const QString suffix = info.suffix();
    // First and last letter of the suffix plus "w": map.png gives map.pgw, and map.jpeg gives
    // map.jgw.
    const QString world = QStringLiteral("%1/%2.%3%4w")
                              .arg(info.absolutePath(), info.completeBaseName(), suffix.left(1), suffix.right(1));
    QString text;
    QTextStream out(&text);
    // 17 significant digits bring a double back unchanged when it is read again.
    out.setRealNumberPrecision(17);
    // The order is fixed by the format: pixel width, two rotation terms, negative pixel height,
    // then the centre. With left 80, top 510 and pixel 2 the centre is 81 and 509.
    out << g.pixel << '\n' << 0.0 << '\n' << 0.0 << '\n' << -g.pixel << '\n'
        << g.left + g.pixel / 2 << '\n' << g.top - g.pixel / 2 << '\n';
    writeText(world, text);
}

void writePrj(const QString &picture, const Georeference &g)
{
    if (g.wkt.isEmpty())
        return;
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    QByteArray wkt = g.wkt.toUtf8();
    // OSRImportFromWkt moves the pointer it is given, so it gets one of its own while wkt keeps
    // the buffer.
    char *at = wkt.data();
    // The original WKT is the fallback; the ESRI form replaces it only when import, conversion and
    // export have succeeded.
    QString text = g.wkt;
    if (OSRImportFromWkt(srs.get(), &at) == OGRERR_NONE && OSRMorphToESRI(srs.get()) == OGRERR_NONE) {
        char *raw = nullptr;
        const OGRErr exported = OSRExportToWkt(srs.get(), &raw);
        const handles::CplText esri(raw);
        if (exported == OGRERR_NONE && esri)
            text = QString::fromUtf8(esri.get());
    }
    const QFileInfo info(picture);
    writeText(QStringLiteral("%1/%2.prj").arg(info.absolutePath(), info.completeBaseName()), text);
}

} // namespace

// Returns only after the work has ended, so the work may refer to the caller's local variables. An
// exception that left the thread function would end the program; it is caught there and thrown
// again in the calling thread.
void runOffGuiThread(const std::function<void()> &work)
{
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, so that the quit also works when the work ends before exec() has started: it
        // waits as an event until the loop runs. A direct call would be lost then and the loop
        // would not end.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Repaints and timers go on, but clicks and keys are held back, so the user cannot start
    // something else meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join the worker no longer uses loop or error, so both can be read and destroyed
    // here.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

QStringList mapImageFilters()
{
    return {QCoreApplication::translate("WindowExport", "Рисунок PNG (*.png)"),
            QCoreApplication::translate("WindowExport", "Рисунок JPEG (*.jpg *.jpeg)"),
            QCoreApplication::translate("WindowExport", "Рисунок GeoTIFF (*.tif *.tiff)")};
}

void exportMapImage(const MapView &view, const QString &path)
{
    const QString suffix = suffixOf(path);
    // Taken before the drawing, whose event loop may let the view change; this way it describes
    // the same viewport that renderMapView() copies.
    const Georeference g = georeferenceOf(view);
    const QImage picture = renderMapView(view, screenDpi(view));
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        // The temporary dataset lives until the end of this statement, and so through the whole
        // copy. GeoTIFF holds the georeference itself and needs no files beside it.
        copyWithGdal(memoryDataset(picture, &g).get(), "GTiff", path, {});
        return;
    }
    if (suffix != QLatin1String("png") && suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg"))
        fail(QCoreApplication::translate("WindowExport", "Неизвестный формат рисунка '%1'").arg(path));
    QImageWriter writer(path);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан: %2").arg(path, writer.errorString()));
    writeWorldFile(path, g);
    writePrj(path, g);
}

void exportMapGeoPdf(const MapView &view, const QString &path)
{
    const Georeference g = georeferenceOf(view);
    const double dpi = screenDpi(view);
    const QImage picture = renderMapView(view, dpi);
    // The resolution used for drawing is passed on too, since it fixes the page size: 960 pixels
    // at 96 dpi make a page 10 inches wide.
    copyWithGdal(memoryDataset(picture, &g).get(), "PDF", path,
                 {QStringLiteral("GEO_ENCODING=ISO32000"), QStringLiteral("DPI=%1").arg(dpi)});
}

void exportReportImage(const render::Report &report, const QString &path, double dpi)
{
    if (dpi <= 0)
        fail(QCoreApplication::translate("WindowExport", "Неверное разрешение %1").arg(dpi));
    const render::ReportPainter painter(report);
    QImage picture;
    runOffGuiThread([&] { picture = painter.paintImage(dpi); });
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        copyWithGdal(memoryDataset(picture, nullptr).get(), "GTiff", path, {});
        return;
    }
    // The format follows from the path's suffix; one that Qt cannot write makes write() fail and
    // ends in the error below.
    QImageWriter writer(path);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан: %2").arg(path, writer.errorString()));
}

void printReport(render::Report &report, QPrinter &printer)
{
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Changes the caller's report, which keeps the paper's size after printing. A printer that
    // gives no valid size leaves the report as it is.
    if (!paper.isEmpty() && paper != report.pageSize())
        report.setPageSize(paper);
    // Puts the origin at the corner of the paper instead of the printable area, to match the full
    // paper size used above.
    printer.setFullPage(true);
    const render::ReportPainter painter(report);
    // Millimetres of the paper to the printer's pixels.
    const double dotsPerMm = printer.resolution() / 25.4;
    // Empty unless the printer writes to a file, so the check for a written file at the end
    // applies only then.
    const QString file = printer.outputFileName();
    bool begun = false;
    runOffGuiThread([&] {
        QPainter device;
        begun = device.begin(&printer);
        if (!begun)
            return;
        painter.paint(device, dotsPerMm);
        device.end();
    });
    if (!begun)
        fail(QCoreApplication::translate("WindowExport", "Печать не началась"));
    if (!file.isEmpty() && (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0))
        fail(QCoreApplication::translate("WindowExport", "Файл '%1' не записан").arg(file));
}

} // namespace norvia::gui
