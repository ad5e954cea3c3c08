/*
 * Checks the widget and the dialog extension that settle how a drawing is opened: which view boxes
 * suit its geometry, how clicks and turns become an axis code, and what is written back to the
 * definition. The tests write their drawings into a scratch directory, wrap the path in a
 * definition and stream it into a widget or hand it to the extension. The fixture prepares the
 * coordinate systems and the drawing library's system interface first.
 */
#include <norvia/drawings/DwgDgnDataSourceWidget.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

// Names the provider outright, because the dialog extension is expected to turn away a definition
// that names another one.
dp::JsonDefinition jsonOf(const QString &path)
{
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    dp::JsonController::setOpenWith(json, QStringLiteral("DwgDgnFileProvider"));
    return json;
}

struct Shown
{
    QStringList titles;
    QString checked;
    QStringList collapsed;
    // Boxes whose preview shows nothing drawn.
    QStringList blank;
};

// Reads the state back from the child boxes. Titles come in the order findChildren gives and are
// later compared as lists, so the order of the boxes counts too. Were several boxes checked, the
// last one would be reported.
Shown shownBy(const DwgDgnDataSourceWidget &widget)
{
    Shown shown;
    for (auto *box : widget.findChildren<DwgDgnOrientationBoxWidget *>()) {
        shown.titles << box->title();
        if (box->isChecked())
            shown.checked = box->title();
        if (box->isCollapsed())
            shown.collapsed << box->title();
        const QLabel *preview = box->findChild<QLabel *>();
        // Without a label or a pixmap the image is null and has no height, so the loops below
        // never run and the box is listed as blank.
        const QImage image = preview ? preview->pixmap(Qt::ReturnByValue).toImage() : QImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qGray(image.pixel(x, y)) < 230; // thin lines, scaled down smoothly
        if (!drawn)
            shown.blank << box->title();
    }
    return shown;
}

class OpenOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        DwgDgn_createSystemInterface();
        m_dir = norvia::testing::newScratchDir();
    }
    // The statements are ezdxf calls on the modelspace, msp. The result serves as the path of the
    // written file.
    QString drawing(const char *name, const char *statements)
    {
        return ezdxfDrawing(QDir(m_dir).filePath(QLatin1String(name)), QLatin1String(statements));
    }
    QString m_dir;
};

TEST_F(OpenOptions, TheViewsOfferedSuitTheDrawing)
{
    const QStringList six{"Спереди", "Сверху", "Слева", "Справа", "Сзади", "Снизу"};
    // The flat drawings each lie in one coordinate plane, so two opposite views are offered, the
    // first checked and the second collapsed. In "flat", for example, z is 0 at each end of both
    // lines, which leaves the top and bottom views. The box has depth in three directions and gets
    // six open views.
    const struct
    {
        const char *name;
        QString path;
        QStringList titles;
        QString checked;
        QStringList collapsed;
    } cases[] = {
        {"flat",
         drawing("flat.dxf", "msp.add_line((0,0,0),(10,5,0))\nmsp.add_line((0,5,0),(10,0,0))"),
         {"Сверху", "Снизу"},
         "Сверху",
         {"Снизу"}},
        {"a 3-D box", ezdxf3d(QDir(m_dir).filePath(QStringLiteral("box.dxf"))), six, "Сверху", {}},
        {"in the xz plane",
         drawing("xz.dxf", "msp.add_line((0,0,0),(10,0,5))\nmsp.add_line((0,0,5),(10,0,0))"),
         {"Спереди", "Сзади"},
         "Спереди",
         {"Сзади"}},
        {"in the yz plane",
         drawing("yz.dxf", "msp.add_line((0,0,0),(0,10,5))\nmsp.add_line((0,0,5),(0,10,0))"),
         {"Слева", "Справа"},
         "Слева",
         {"Справа"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new widget for each case, so that findChildren can't pick up boxes of the drawing
        // before.
        DwgDgnDataSourceWidget widget;
        widget << jsonOf(c.path);
        const Shown shown = shownBy(widget);
        EXPECT_EQ(shown.titles, c.titles);
        EXPECT_EQ(shown.checked, c.checked);
        EXPECT_EQ(shown.collapsed, c.collapsed);
        // A view that is offered must have something drawn in its preview, the collapsed ones
        // included.
        EXPECT_EQ(shown.blank, QStringList());
    }
}

TEST_F(OpenOptions, RotationClickedBoxesAndAGivenCodeMakeTheAxis)
{
    const QString box = ezdxf3d(QDir(m_dir).filePath(QStringLiteral("box.dxf")));
    DwgDgnDataSourceWidget widget;
    widget << jsonOf(box);
    EXPECT_EQ(widget.axisRotationCode().toString(), QStringLiteral("XYZ0"));
    DwgDgnOrientationBoxWidget *front = nullptr;
    for (auto *b : widget.findChildren<DwgDgnOrientationBoxWidget *>())
        if (b->title() == QStringLiteral("Спереди"))
            front = b;
    // Fatal, because the pointer is used right after; it stays null if no box bears the title.
    ASSERT_TRUE(front);
    // A click on the front view's check box makes it current.
    emit front->clicked(true);
    // The letters are the view's right, up and third axes, lowercase meaning the negative
    // direction: right is +X, up is +Z, and the third is -Y.
    EXPECT_EQ(widget.axisRotationCode().toString(), QStringLiteral("XZy0"));
    auto *selector = widget.findChild<DwgDgnRotationSelector *>();
    ASSERT_TRUE(selector);
    // Turning changes the last character alone: XZy0 becomes XZy2, two quarter turns of the same
    // view.
    selector->setDirection(2);
    EXPECT_EQ(widget.axisRotationCode().toString(), QStringLiteral("XZy2"));

    // A code that came in (a workspace's) stays, with its turns on the selector.
    dp::JsonDefinition json = jsonOf(box);
    // Both the letters and the digit differ from the default XYZ0, so a widget that dropped either
    // would be noticed.
    json.setValue(QStringLiteral("axis"), QStringLiteral("yZx3"));
    DwgDgnDataSourceWidget again;
    again << json;
    EXPECT_EQ(again.axisRotationCode().toString(), QStringLiteral("yZx3"));
    EXPECT_EQ(again.findChild<DwgDgnRotationSelector *>()->direction(), 3);
    // This definition starts without an axis of its own, so the value found in it must have come
    // from the widget.
    dp::JsonDefinition out = jsonOf(box);
    again >> out;
    EXPECT_EQ(out.value(QStringLiteral("axis")).toString(), QStringLiteral("yZx3"));
}

TEST_F(OpenOptions, AKnownSystemFillsTheDefinitionWithoutTheDialogOtherwiseTheDialogAsks)
{
    const QString plan = drawing("plan.dxf", "msp.add_line((0,0),(10,5))");
    DwgDgnDialogExtension extension;
    EXPECT_TRUE(extension.canAccept(jsonOf(plan)));
    dp::JsonDefinition other;
    dp::JsonController::setOpenWith(other, QStringLiteral("OgrDataProvider"));
    EXPECT_FALSE(extension.canAccept(other));

    int asked = 0;
    // Answers dialog requests while in scope, so showModal returns without a user. Button 1 is the
    // value showModal is expected to pass back.
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
        ++asked;
        gui::DialogAnswer answer;
        answer.button = 1;
        return answer;
    });
    dp::JsonDefinition json = jsonOf(plan);
    EXPECT_EQ(extension.showModal(json, nullptr, nullptr), 1);
    EXPECT_EQ(asked, 1) << "no system: the dialog asks";
    EXPECT_EQ(json.value(QStringLiteral("axis")).toString(), QStringLiteral("XYZ0"));
    EXPECT_TRUE(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(dp::JsonController::prj(json)))
        << "the system written reads back: " << dp::JsonController::prj(json).toStdString();

    // With the drawing's own .prj nothing is asked.
    QFile prj(QDir(m_dir).filePath(QStringLiteral("plan.prj")));
    ASSERT_TRUE(prj.open(QIODevice::WriteOnly));
    prj.write(
        R"(PROJCS["WGS 84 / UTM zone 37N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])");
    // Closing flushes the text to disk before the extension looks for it.
    prj.close();
    // A fresh definition, so the system written by the first call doesn't carry over and pass for
    // the one in the .prj.
    dp::JsonDefinition known = jsonOf(plan);
    EXPECT_EQ(extension.showModal(known, nullptr, nullptr), 1);
    // The count is still 1 from the first call, so this one raised no dialog.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(known.value(QStringLiteral("axis")).toString(), QStringLiteral("XYZ0"));
    // 39 is the central meridian of UTM zone 37: 37 * 6 - 183 = 39. Finding it shows that the
    // system came from the file.
    EXPECT_TRUE(dp::JsonController::prj(known).contains(QStringLiteral("39")))
        << dp::JsonController::prj(known).toStdString();
}

TEST_F(OpenOptions, ADefinitionOfNoDrawingFailsBeforeTheLibrary)
{
    DwgDgnDataSourceWidget widget;
    // Nothing was written under this name. The widget must throw here and still take a proper
    // drawing afterwards, which the next steps rely on.
    EXPECT_ANY_THROW(widget << jsonOf(QDir(m_dir).filePath(QStringLiteral("plan.dwf"))));
    const QString coordinates = QStringLiteral("Координатная система: ");
    widget << jsonOf(drawing("plan.dxf", "msp.add_line((0,0),(10,5))"));
    const QLabel *label = widget.findChild<QLabel *>(QStringLiteral("OrvexLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().startsWith(coordinates)) << label->text().toStdString();
    // The prefix alone is not enough; some description of the system has to follow it.
    EXPECT_GT(label->text().size(), coordinates.size());
}

} // namespace
