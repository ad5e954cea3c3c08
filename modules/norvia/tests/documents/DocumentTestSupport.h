#pragma once
// What the document tests compare with: GDAL's reading of a file, the
// notifications pushed, and the windows of the main window by kind.

#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/NotificationManager.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QDir>
#include <QProcess>
#include <QRectF>

namespace norvia::testing {

struct GdalFacts
{
    qint64 features = -1;
    QRectF extent;
};

inline GdalFacts gdalFacts(const QString &path)
{
    GdalFacts facts;
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return facts;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    facts.features = OGR_L_GetFeatureCount(layer, TRUE);
    OGREnvelope envelope;
    if (OGR_L_GetExtent(layer, &envelope, TRUE) == OGRERR_NONE)
        facts.extent = QRectF(QPointF(envelope.MinX, envelope.MinY), QPointF(envelope.MaxX, envelope.MaxY));
    return facts;
}

// Notifications pushed while it lives.
class NotificationLog
{
public:
    NotificationLog()
    {
        m_connection = QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                                        [this](const Notification &n) { entries.append(n); });
    }
    ~NotificationLog() { QObject::disconnect(m_connection); }

    QList<Notification> titled(const QString &title) const
    {
        QList<Notification> found;
        for (const auto &n : entries)
            if (n.title() == title)
                found.append(n);
        return found;
    }

    QList<Notification> entries;

private:
    QMetaObject::Connection m_connection;
};

template <class View>
QList<View *> viewsOf(gui::IWindowSystem &windows)
{
    QList<View *> views;
    for (QWidget *window : windows.subWindows())
        if (auto *view = qobject_cast<View *>(windows.getContent(window)))
            views.append(view);
    return views;
}

// A two-level gdal_retile pyramid of a 256 px source, made by the tile
// plug-in's test script in a new folder named "pyramid" (ASCII: the script's
// arguments pass through the locale's encoding). Empty when it failed.
inline QString makePyramid()
{
    const QString pyramid = QDir(newScratchDir()).filePath(QStringLiteral("pyramid"));
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(NORVIA_SOURCE_DIR "/modules/plugins/tile/tests/make-pyramid.py"), QStringLiteral("256"),
                QStringLiteral("2"), pyramid});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        ADD_FAILURE() << make.readAllStandardError().constData();
        return {};
    }
    return pyramid;
}

inline int layerCount(const gui::MapView *view)
{
    return view && view->map() ? view->map()->layers().size() : 0;
}

} // namespace norvia::testing
