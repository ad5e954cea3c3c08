// "OpenRest" in an offscreen main window with the build's plug-ins: the
// dialog (answered as a user fills it) opens the stub's service on a new
// map, whose picture, drawn off the GUI thread, is the one GDAL's AGS
// reader makes of the same window; opening the same service again keeps
// the catalog's one source.

#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/RestServerFixture.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/yarvik/WebParameterList.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>

using namespace norvia;

namespace {

class RestMapWindow : public norvia::testing::DocumentWindowTest
{
protected:
    // What GDAL's WMS driver with its AGS minidriver reads of the stub for that window.
    QImage gdalPicture(const QRectF &scene, const QSize &size) const
    {
        QFile xml(server.folder() + "/window-ags.xml");
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral(R"(<GDAL_WMS><Service name="AGS"><ServerUrl>%1</ServerUrl><BBoxOrder>xyXY</BBoxOrder>
<SRS>EPSG:3857</SRS><Transparent>FALSE</Transparent><ImageFormat>png</ImageFormat></Service>
<DataWindow><UpperLeftX>-20037508.342789244</UpperLeftX><UpperLeftY>20037508.342789244</UpperLeftY>
<LowerRightX>20037508.342789244</LowerRightX><LowerRightY>-20037508.342789244</LowerRightY>
<SizeX>1024</SizeX><SizeY>1024</SizeY></DataWindow><BandsCount>3</BandsCount>
<BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY></GDAL_WMS>)")
                      .arg(server.service())
                      .toUtf8());
        xml.close();
        const QString out = server.folder() + "/window-gdal.png";
        QProcess process;
        process.start("gdal_translate", {"-q", "-of", "PNG", "-r", "near", "-projwin", QString::number(scene.left(), 'f', 6),
                                         QString::number(scene.bottom(), 'f', 6), QString::number(scene.right(), 'f', 6),
                                         QString::number(scene.top(), 'f', 6), "-outsize", QString::number(size.width()),
                                         QString::number(size.height()), xml.fileName(), out});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    norvia::testing::RestServerFixture server;
};

TEST_F(RestMapWindow, OpenRestShowsTheServiceOnAMapAsGdalReadsIt)
{
    ASSERT_TRUE(hasProvider("RestDataProvider"));
    WebParameterList stored;
    stored.setServer(server.service(), QJsonObject{{WebParameterList::WebUrlTag, server.service()}});
    stored.saveSettings("rest");
    int filled = 0;
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Only the dialog's own run: the main window may ask where the object goes meanwhile.
            if (widget->objectName() != "RegisterRestDialog" || request.title != widget->windowTitle())
                continue;
            auto *servers = widget->findChild<QComboBox *>("cbServers");
            servers->setCurrentIndex(servers->findData(server.service()));
            widget->findChild<QComboBox *>("cbImageSR")->setCurrentText("3857");
            widget->findChild<QComboBox *>("cbSize")->setCurrentText("256*256");
            widget->findChild<QCheckBox *>("cbTransparent")->setChecked(false);
            answer.button = QDialog::Accepted;
            ++filled;
        }
        return answer;
    };
    QAction *open = gui->actionManager()->actionByName("OpenRest");
    ASSERT_TRUE(open);
    open->trigger();
    settle();
    ASSERT_EQ(filled, 1);
    auto *view = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    ASSERT_TRUE(view);
    view->waitForRender();
    settle();
    view->waitForRender();
    const QImage ours = view->renderedImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(ours.isNull());
    const QImage theirs = gdalPicture(view->mapViewport().sceneRect(), ours.size());
    ASSERT_EQ(ours.size(), theirs.size());
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            // Outside the world GDAL has nothing; the map shows its background.
            if (qRed(b) == 0 && qGreen(b) == 0 && qBlue(b) == 0)
                continue;
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            count += 3;
        }
    ASSERT_GT(count, qint64(ours.width()) * ours.height());
    EXPECT_LT(sum / count, 3.0);

    const int sources = impl()->dataCatalog()->dataSources().size();
    open->trigger();
    settle();
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(impl()->dataCatalog()->dataSources().size(), sources) << "the same definition finds its source";
}

} // namespace
