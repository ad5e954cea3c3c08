// A kit object on a map of the program, offscreen with the build's
// plug-ins: picked with the Select tool, its properties open through the
// Edit command or a double click on it, and show the kit's panel of it.

#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/render/RasterSelection.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// What the dialog showed while it was open.
struct Shown
{
    // Counts matching dialogs, not just whether one appeared, so a properties dialog that opens
    // twice fails the test. The other members keep their empty or zero defaults until a dialog has
    // been recorded.
    int dialogs = 0;
    QString centreTitle, lenLabel, rangeLow, collection;
    double x = 0, y = 0, length = 0, area = 0;
    QImage sign;
};

class KitObjectProperties : public norvia::testing::DocumentWindowTest
{
protected:
    // A lake of 400 × 400 m on a map window of its own, the window active.
    gui::MapView *openLake()
    {
        // A closed square of one ring whose numbers give every expected value below: side 400,
        // perimeter 4 × 400 = 1600, area 400 × 400 = 160000, centre (7300500, 6200500).
        kit::VectorMap lake;
        lake.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        lake.layers = QStringList{QStringLiteral("Гидрография")};
        // The colour is packed with red in the low byte: 200 << 16 is blue, 60 << 8 green and 30
        // red, which the test reads back as qRgb(30, 60, 200).
        lake.classifier = {{0, 100, 1, QStringLiteral("Озеро"), (200 << 16) | (60 << 8) | 30}};
        lake.objects = {{QStringLiteral("POLYGON((7300300 6200300,7300700 6200300,7300700 6200700,7300300 6200700,"
                                        "7300300 6200300))"),
                         10, 1, 0, 100, 1, QString(), {}, 0, 0}};
        const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озёра.map"));
        // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. After a
        // failure the code runs on, so callers must check the returned view for null.
        EXPECT_TRUE(kit::writeVectorMap(path, lake));
        EXPECT_TRUE(impl()->openFile(path, gui::NewWindow));
        settle();
        const QList<QWidget *> windowsShown = windows()->subWindows();
        for (QWidget *each : windowsShown)
            if (auto *view = qobject_cast<gui::MapView *>(windows()->getContent(each))) {
                impl()->setActiveSubWindow(view);
                settle();
                return view;
            }
        return nullptr;
    }

    // A failed ASSERT here returns from this helper only; the calling test goes on with the
    // failure recorded.
    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        command->trigger();
        settle();
    }

    // Records the properties dialog's panel and closes it.
    void recordDialog()
    {
        // Runs while the dialog is still open, the only time its widgets can be read. It must be
        // installed before the step that opens the dialog.
        dialogs.answer = [this](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                // The request is matched to its widget by title among the top-level windows. A
                // dialog with another title is not counted but still gets the Rejected answer
                // below.
                if (request.kind != gui::DialogRequest::Modal || widget->windowTitle() != request.title
                    || request.title != QStringLiteral("Свойства объекта"))
                    continue;
                ++shown.dialogs;
                // A missing field gives -1, which no expected coordinate, length or area equals,
                // so it cannot pass for a real value.
                const auto number = [widget](const char *name) {
                    auto *edit = widget->findChild<gui::CoordinateLineEdit *>(QLatin1String(name));
                    return edit ? edit->value() : -1.0;
                };
                const auto text = [widget](const char *name) {
                    auto *edit = widget->findChild<QLineEdit *>(QLatin1String(name));
                    return edit ? edit->text() : QString();
                };
                if (auto *group = widget->findChild<QGroupBox *>(QStringLiteral("groupCenter")))
                    shown.centreTitle = group->title();
                if (auto *label = widget->findChild<QLabel *>(QStringLiteral("lenLabel")))
                    shown.lenLabel = label->text();
                if (auto *sign = widget->findChild<QLabel *>(QStringLiteral("imgExample")))
                    shown.sign = sign->pixmap(Qt::ReturnByValue).toImage();
                shown.rangeLow = text("rangeLowEdit");
                shown.collection = text("collectionSizeValue");
                shown.x = number("x1Value");
                shown.y = number("y1Value");
                shown.length = number("lenValue");
                shown.area = number("areaValue");
            }
            answer.button = QDialog::Rejected;
            return answer;
        };
    }

    Shown shown;
};

TEST_F(KitObjectProperties, theSelectedKitObjectShowsTheKitPanelByTheCommandAndByADoubleClick)
{
    ASSERT_TRUE(hasProvider(QStringLiteral("PanoramaDataProvider")));
    gui::MapView *view = openLake();
    ASSERT_TRUE(view);
    ASSERT_FALSE(view->map()->layers().isEmpty());
    auto *objects = dynamic_cast<render::RasterObjectSelection *>(view->map()->layers().first());
    ASSERT_TRUE(objects);
    // The click point is derived from map coordinates, so it hits the middle of the lake whatever
    // scale the view opened at.
    const QPoint centre = view->mapViewport().mapToDevice(QPointF(7300500, 6200500)).toPoint();
    ASSERT_TRUE(view->rect().contains(centre));
    trigger(QStringLiteral("Select"));

    // Both ways run against the same view and must give the same panel; the text names the failing
    // one in the trace.
    const std::pair<const char *, std::function<void()>> roads[] = {
        {"the Edit command", [&] {
             QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
             settle();
             // Separates a click that missed the lake from a command that failed to open the
             // dialog.
             ASSERT_TRUE(objects->hasSelection());
             trigger(QStringLiteral("PropsSelection"));
         }},
        {"a double click", [&] {
             QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
             QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, centre);
             settle();
         }},
    };
    // The panel shows values in the view's units, so expectations are converted. With kilometres,
    // for example, the factor would be 1000 and the perimeter 1600 / 1000 = 1.6.
    const double metresPerUnit = view->distanceUnit().conversion();
    // Area has a unit of its own, taken from the map's calculation units; with hectares the lake
    // would show 160000 / 10000 = 16.
    const double squareMetresPerUnit = view->mapProperties().mapCalcUnits().areaUnit().conversion();
    ASSERT_GT(metresPerUnit, 0);
    ASSERT_GT(squareMetresPerUnit, 0);
    for (const auto &[road, open] : roads) {
        SCOPED_TRACE(road);
        // Without this reset the second way could pass on values left by the first.
        shown = Shown();
        recordDialog();
        open();
        // Fatal, because with no dialog the checks below would only compare defaults.
        ASSERT_EQ(shown.dialogs, 1);
        EXPECT_EQ(shown.centreTitle, QStringLiteral("Центр"));
        EXPECT_EQ(shown.lenLabel, QStringLiteral("Периметр:"));
        EXPECT_EQ(shown.collection, QStringLiteral("1"));
        EXPECT_EQ(shown.rangeLow, QStringLiteral("1:0"));
        EXPECT_NEAR(shown.x * metresPerUnit, 7300500, 1e-3);
        EXPECT_NEAR(shown.y * metresPerUnit, 6200500, 1e-3);
        EXPECT_NEAR(shown.length, 1600 / metresPerUnit, 1e-6);
        EXPECT_NEAR(shown.area, 160000 / squareMetresPerUnit, 1e-6);
        // The sign of the lake's kind in its colour.
        ASSERT_FALSE(shown.sign.isNull());
        // The middle pixel is taken to stay clear of any outline, and the mask drops alpha so that
        // only the colour is compared.
        EXPECT_EQ(shown.sign.pixel(shown.sign.width() / 2, shown.sign.height() / 2) & 0xFFFFFF,
                  qRgb(30, 60, 200) & 0xFFFFFF);
    }
}

TEST_F(KitObjectProperties, aClickBesideTheObjectLeavesNothingToShow)
{
    ASSERT_TRUE(hasProvider(QStringLiteral("PanoramaDataProvider")));
    gui::MapView *view = openLake();
    ASSERT_TRUE(view);
    trigger(QStringLiteral("Select"));
    // Selects the lake first, so that the later click has a selection to clear.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      view->mapViewport().mapToDevice(QPointF(7300500, 6200500)).toPoint());
    settle();
    // Installed before the second click, so a dialog opened by the click itself would be counted
    // too.
    recordDialog();
    // A click beside the lake lets it go: nothing is selected, no dialog.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      view->mapViewport().mapToDevice(QPointF(7300100, 6200100)).toPoint());
    settle();
    // The helper requires the command to be enabled, so it has to stay available with nothing
    // selected and simply open no properties dialog.
    trigger(QStringLiteral("PropsSelection"));
    EXPECT_EQ(shown.dialogs, 0);
}

} // namespace
