#pragma once
// Windows written to files: a map window at its extent and size as a
// georeferenced picture (GeoTIFF; PNG and JPEG with a world file and a
// ".prj" beside them) or as a GeoPDF, a report page as a picture at a
// chosen resolution, and a report printed. Drawing runs off the GUI thread
// while a local event loop keeps the window painting. Every function either
// writes its file or throws std::runtime_error naming what failed.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

namespace norvia::render {
class Report;
}

namespace norvia::gui {

class MapView;

// Runs `work` on a worker thread and waits for it, the GUI thread's events
// (but not the user's input) going on meanwhile; rethrows what it threw.
void runOffGuiThread(const std::function<void()> &work);

// The save dialog's filters of the pictures ExportRaster writes.
QStringList mapImageFilters();
void exportMapImage(const MapView &view, const QString &path);
void exportMapGeoPdf(const MapView &view, const QString &path);
void exportReportImage(const render::Report &report, const QString &path, double dpi);
// The report on the printer's page: its size and orientation become the report's.
void printReport(render::Report &report, QPrinter &printer);

} // namespace norvia::gui
