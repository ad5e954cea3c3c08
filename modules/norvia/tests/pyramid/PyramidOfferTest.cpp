// The pyramid offer before a large raster opens: declined, the file opens
// as it is; accepted, the pyramid dialog builds a copy that opens instead,
// on a map when it has a georeference and through registration otherwise;
// the dialog closed, nothing opens.

#include <norvia/app/RetileDialog.h>

#include <norvia/testing/DocumentWindowFixture.h>

#include <norvia/gui/MapView.h>
#include <norvia/gui/RasterRegistration.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/render/Map.h>

#include <QApplication>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Both the offer message and the pyramid dialog carry this title. The answers therefore tell them
// apart by the kind of request, and counting requests by title gives one when the offer is
// declined and two when it is accepted.
const QString Title = QStringLiteral("Построение пирамиды");

class PyramidOffer : public DocumentWindowTest
{
protected:
    // 10,500 × 10,000 pixels (past 10^8), sparse: GDAL writes no block.
    QString largeRaster(const QString &name, bool georeferenced)
    {
        const QString path = dataFile(name);
        // Path and flag go in through one arg call, so a percent sign in the path is not taken for
        // a marker. With a georeference, the raster starts at 30 east, 60 north and spans 10500 ×
        // 0.0001 = 1.05 degrees by 1 degree.
        const QString script = QStringLiteral("from osgeo import gdal, osr\n"
                                              "ds = gdal.GetDriverByName('GTiff').Create('%1', 10500, 10000, 1, gdal.GDT_Byte, ['SPARSE_OK=TRUE'])\n"
                                              "if %2:\n"
                                              "    ds.SetGeoTransform((30, 0.0001, 0, 60, 0, -0.0001))\n"
                                              "    srs = osr.SpatialReference(); srs.ImportFromEPSG(4326)\n"
                                              "    ds.SetProjection(srs.ExportToWkt())\n"
                                              "ds = None\n")
                                   .arg(path, georeferenced ? QStringLiteral("True") : QStringLiteral("False"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}), 0);
        return path;
    }

    // The offer answered `offer`; the pyramid dialog built into `output`, or closed when empty.
    void answer(int offer, const QString &output)
    {
        // The handler runs later, while a file is being opened, so it keeps its own copies of the
        // offer and the output path. A request that matches no branch gets a default reply.
        dialogs.answer = [this, offer, output](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.title == QStringLiteral("Открытие данных"))
                reply.button = 1;
            else if (request.kind == gui::DialogRequest::Message && request.title == Title)
                reply.button = offer;
            else if (request.kind == gui::DialogRequest::SaveFile)
                reply.paths = QStringList{output};
            else if (request.kind == gui::DialogRequest::Modal && request.title == Title) {
                // The build is started from inside the handler, and the dialog's own result
                // becomes the reply. With an empty output onStart is skipped, which plays the user
                // closing the dialog without building.
                auto *dialog = window->findChild<RetileDialog *>();
                if (dialog && !output.isEmpty())
                    dialog->onStart();
                reply.button = dialog ? dialog->result() : 0;
            }
            return reply;
        };
    }

    // Gathers the layers of every map among the document windows; windows with other content are
    // passed over. An empty list therefore means that no map shows a layer.
    QStringList layerNames() const
    {
        QStringList names;
        for (QWidget *sub : windows()->subWindows())
            if (auto *view = qobject_cast<gui::MapView *>(windows()->getContent(sub)))
                for (render::Layer *layer : view->map()->layers())
                    names.append(layer->name());
        return names;
    }

    // Registration windows are looked up among the application's top-level widgets, not the
    // document windows, and only visible ones count.
    static int registrationWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<gui::RasterTransformWindow *>(widget); shown && shown->isVisible())
                ++count;
        return count;
    }

    // Registration windows are not document windows, so closing all of those would leave them;
    // they are deleted first. The data references left in the catalogue are detached last, after
    // the windows that show them have closed.
    void closeEverything()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<gui::RasterTransformWindow *>(widget))
                delete widget;
        windows()->closeAllWindows();
        for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
            ref->detach();
        settle();
    }

    // The cleanup works through the window system and the catalogue, so it has to run before the
    // base class tears down.
    void TearDown() override
    {
        closeEverything();
        DocumentWindowTest::TearDown();
    }
};

} // namespace

TEST_F(PyramidOffer, DeclinedTheFileOpensAsItIs)
{
    const QString source = largeRaster(QStringLiteral("большой.tif"), true);
    answer(QMessageBox::No, QString());
    ASSERT_TRUE(impl()->openFile(source, gui::NewWindow));
    settle();
    const auto offers = dialogs.requestsTitled(Title);
    // A single request with this title means the message was shown and the dialog was not.
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers.first().text, QStringLiteral("Работа с большими изображениями может быть медленной.\n"
                                                  "Преобразовать изображение в растровую пирамиду для ускорения работы?"));
    EXPECT_FALSE(offers.first().detail.isEmpty());
    EXPECT_EQ(layerNames(), QStringList{QStringLiteral("большой")});
}

TEST_F(PyramidOffer, AcceptedAndThenClosedNothingOpens)
{
    const QString source = largeRaster(QStringLiteral("большой.tif"), true);
    answer(QMessageBox::Yes, QString());
    // Closing the dialog is not an error: openFile still returns true, although no layer,
    // registration window or catalogue entry remains.
    EXPECT_TRUE(impl()->openFile(source, gui::NewWindow));
    settle();
    EXPECT_EQ(dialogs.requestsTitled(Title).size(), 2);
    EXPECT_TRUE(layerNames().isEmpty());
    EXPECT_EQ(registrationWindows(), 0);
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(PyramidOffer, TheBuiltPyramidOpensInsteadOnAMapOrThroughRegistration)
{
    for (const bool georeferenced : {true, false}) {
        SCOPED_TRACE(georeferenced);
        // Both rounds share one fixture, so what the first opened must be gone before the second
        // counts windows. The file names differ as well, so the second round cannot pass on the
        // first one's output.
        closeEverything();
        const QString source = largeRaster(georeferenced ? QStringLiteral("привязанный.tif") : QStringLiteral("снимок.tif"),
                                           georeferenced);
        const QString output = dataFile(georeferenced ? QStringLiteral("пирамида1") : QStringLiteral("пирамида2"));
        answer(QMessageBox::Yes, output);
        EXPECT_TRUE(impl()->openFile(source, gui::NewWindow));
        settle();
        // The output is given without a suffix, and the built file is expected with ".tif" added.
        ASSERT_TRUE(QFileInfo::exists(output + QStringLiteral(".tif")));
        if (georeferenced) {
            // The layer bears the pyramid's name and not the source's, which shows that the copy
            // was opened in place of the original.
            EXPECT_EQ(layerNames(), QStringList{QFileInfo(output).fileName()});
            EXPECT_EQ(registrationWindows(), 0);
            EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
        } else {
            // Without a georeference there is no map yet: the raster waits in one registration
            // window.
            EXPECT_TRUE(layerNames().isEmpty());
            EXPECT_EQ(registrationWindows(), 1);
        }
    }
}
