/*
 * Writes a TAB header for a drawing, opens the header again and checks that the drawing comes back
 * as it was shown before. Drawings are generated into a scratch folder and opened through the
 * provider; the extension registered with the manager writes the header, and the file opening
 * workflow reads it back with the same manager. Other tests start from headers written by hand or
 * from targets that cannot be written. What is compared is the header's exact text, the axis code
 * and the coordinate system.
 */
#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnLayer.h>
#include <norvia/drawings/DwgDgnTabFile.h>

#include <norvia/dp/Json.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

class DrawingTabFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        DwgDgn_createSystemInterface();
        tabs.registerExtension(&extension);
    }

    QString drawing(const QString &name)
    {
        return ezdxfDrawing(QDir(dir).filePath(name), QStringLiteral("msp.add_line((0,0,0),(10,5,2))"));
    }
    std::shared_ptr<DwgDgnDataObject> open(const QString &path, const QString &axis, const QString &chosen = QString())
    {
        // The axis code goes in as plain JSON, the path and the chosen system through the
        // controller; an empty choice means that the user picked none. The result is null when the
        // source opens as another class.
        QJsonObject object;
        object.insert(QStringLiteral("axis"), axis);
        dp::JsonDefinition json(object);
        dp::JsonController::setSource(json, path);
        dp::JsonController::setPrj(json, chosen);
        const auto source = provider.openJson(json);
        return std::dynamic_pointer_cast<DwgDgnDataObject>(source->openDataObject(source->contents().first()));
    }
    dp::DataObjectPtr reopen(const QString &tab) const
    {
        // This method is const but the workflow takes a mutable provider. The fixture object
        // itself is not const, so casting the const away is allowed.
        return dp::FileOpeningWorkflow({const_cast<DwgDgnFileProvider *>(&provider)}, &tabs).tryOpenTabFile(tab);
    }
    static const DwgDgnFileDefinition &definitionOf(const dp::DataObjectPtr &object)
    {
        return dynamic_cast<const DwgDgnFileDefinition &>(*object->originalSource()->dataSourceDefinition());
    }
    QString tabWith(const QString &drawingName, const QString &metadata)
    {
        const QString tab = QDir(dir).filePath(QStringLiteral("header.tab"));
        // The two-argument arg() fills both places in one pass, so a percent sign in the metadata
        // would not be taken for a placeholder. The file name is fixed: use one header before
        // asking for the next.
        writeText(tab,
                  QStringLiteral("!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n"
                                 "  File \"%1\"\n  Type \"RASTER\"\n%2")
                      .arg(drawingName, metadata)
                      .toUtf8());
        return tab;
    }

    QString dir = norvia::testing::newScratchDir();
    DwgDgnFileProvider provider;
    // Declared before tabs, which is handed its address, so that it is destroyed after the
    // manager.
    DwgDgnTabFileExtension extension;
    dp::TabFileExtensionManager tabs;
};

QString readAll(const QString &path)
{
    // Opened without text mode, so line ends are compared as they stand on disk.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(file.readAll());
}

TEST_F(DrawingTabFiles, AreWrittenLineByLineAndReopenWithTheSameSystemAndView)
{
    const QString withPrj = drawing(QStringLiteral("located.dxf"));
    QFile prj(QDir(dir).filePath(QStringLiteral("located.prj")));
    ASSERT_TRUE(prj.open(QIODevice::WriteOnly));
    prj.write(
        run(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-o"), QStringLiteral("wkt1"), QStringLiteral("EPSG:32637")})
            .toUtf8());
    // Closed before the drawing is opened, so that the whole text is on disk by then.
    prj.close();
    // The same system as EPSG:32637, UTM zone 37, whose central meridian is 37 * 6 - 183 = 39. The
    // third case expects it twice in the file: as it stands in the table definition, and in the
    // metadata with its quotes doubled, so "m" becomes ""m"".
    const QString clause = QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");
    const QString header = QStringLiteral("!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n");
    const struct
    {
        QString drawing, axis, chosen, expected;
        bool nonEarth; // shown in the non-earth system of the drawing's unit
    } cases[] = {
        // The .prj beside the drawing is read again when it reopens.
        {withPrj, QStringLiteral("XZy0"), QString(),
         header
             + QStringLiteral("  File \"located.dxf\"\n  Type \"RASTER\"\nbegin_metadata\n"
                              "\"WorldToViewplaneTransform\" = \"XZy0\"\nend_metadata\n"),
         false},
        {drawing(QStringLiteral("plain.dxf")), QStringLiteral("XYZ0"), QString(),
         header
             + QStringLiteral("  File \"plain.dxf\"\n  Type \"RASTER\"\nbegin_metadata\n"
                              "\"WorldToViewplaneTransform\" = \"XYZ0\"\nend_metadata\n"),
         true},
        // The user's choice goes into the file.
        {drawing(QStringLiteral("chosen.dxf")), QStringLiteral("yXz3"), clause,
         header
             + QStringLiteral(
                   "  File \"chosen.dxf\"\n  Type \"RASTER\"\n %1\nbegin_metadata\n"
                   "\"\\Norvia\\CoordSys\\Text\" = \"%2\"\n\"WorldToViewplaneTransform\" = \"yXz3\"\nend_metadata\n")
                   .arg(clause, QString(clause).replace(QLatin1Char('"'), QLatin1String("\"\""))),
         false},
    };
    for (const auto &c : cases) {
        const auto object = open(c.drawing, c.axis, c.chosen);
        // The header goes beside the drawing because it names it without a folder: located.dxf
        // gives located.tab.
        const QFileInfo tab(QDir(dir).filePath(QFileInfo(c.drawing).completeBaseName() + QStringLiteral(".tab")));
        EXPECT_EQ(tabs.exportToTabFile(object.get(), tab, &provider), 1);
        EXPECT_EQ(readAll(tab.filePath()).toStdString(), c.expected.toStdString());

        const auto again = std::dynamic_pointer_cast<DwgDgnDataObject>(reopen(tab.filePath()));
        ASSERT_TRUE(again) << qPrintable(c.drawing);
        const DwgDgnFileDefinition &definition = definitionOf(again);
        EXPECT_NE(dynamic_cast<const DwgFileDefinition *>(&definition), nullptr);
        EXPECT_EQ(definition.axisRotationCode().toString(), c.axis);
        const auto &before = definitionOf(object).coordSystem();
        // Either both definitions carry a system or neither does. The test has to stop here
        // otherwise, since a null one would be dereferenced below.
        ASSERT_EQ(bool(definition.coordSystem()), bool(before)) << qPrintable(c.drawing);
        if (before) {
            EXPECT_TRUE(definition.coordSystem()->isEqual(*before));
        }
        // Shown in the system it was shown in before: the drawing's .prj, the choice or its unit's.
        EXPECT_TRUE(again->coordSystem()->isEqual(*object->coordSystem())) << qPrintable(c.drawing);
        EXPECT_EQ(again->coordSystem()->isNonEarth(), c.nonEarth) << qPrintable(c.drawing);
    }
}

TEST_F(DrawingTabFiles, HeadersOpenWithTheirOrientationOrSayWhyNot)
{
    drawing(QStringLiteral("plan.DXF"));
    const struct
    {
        // Just one of axis and error is filled in: axis for a header that opens, error with the
        // start of the message for one that does not.
        QString metadata, axis, error;
    } cases[] = {
        {QString(), QStringLiteral("XYZ0"), QString()},
        {QStringLiteral("begin_metadata\n\"WorldToViewplaneTransform\" = \"xZY2\"\nend_metadata\n"),
         QStringLiteral("xZY2"), QString()},
        {QStringLiteral("begin_metadata\n\"WorldToViewplaneTransform\" = \"XYZ\"\nend_metadata\n"), QString(),
         QStringLiteral("Недостаточная длина строки 'XYZ'")},
        {QStringLiteral("begin_metadata\n\"WorldToViewplaneTransform\" = \"XXZ0\"\nend_metadata\n"), QString(),
         QStringLiteral("Некорректное обозначение координатной оси X")},
    };
    for (const auto &c : cases) {
        const QString tab = tabWith(QStringLiteral("plan.DXF"), c.metadata);
        try {
            const auto object = std::dynamic_pointer_cast<DwgDgnDataObject>(reopen(tab));
            ASSERT_TRUE(object) << qPrintable(c.metadata);
            // An orientation that names an axis twice is refused before any matrix is made.
            DwgDgnLayer layer(object, nullptr);
            EXPECT_EQ(object->axisRotationCode().toString(), c.axis);
            EXPECT_TRUE(c.error.isEmpty()) << "opened: " << qPrintable(c.metadata);
        } catch (const std::logic_error &error) {
            // Every string starts with an empty one, so without the second condition an unexpected
            // failure of a good header would pass.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(c.error) && !c.error.isEmpty())
                << error.what() << " for " << qPrintable(c.metadata);
        }
    }
}

TEST_F(DrawingTabFiles, ATargetThatCannotBeWrittenIsNamedInTheError)
{
    const auto object = open(drawing(QStringLiteral("plan.dxf")), QStringLiteral("XYZ0"));
    // A folder in the file's place cannot be opened for writing; the other target fails because
    // its parent folder does not exist.
    QDir(dir).mkdir(QStringLiteral("folder.tab"));
    for (const QString &target :
         {QDir(dir).filePath(QStringLiteral("missing/plan.tab")), QDir(dir).filePath(QStringLiteral("folder.tab"))}) {
        try {
            extension.exportToTabFile(object.get(), QFileInfo(target), &provider);
            ADD_FAILURE() << "written: " << qPrintable(target);
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(target)) << error.what();
        }
    }
}

} // namespace
