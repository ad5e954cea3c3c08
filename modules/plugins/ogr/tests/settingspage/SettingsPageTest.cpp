/*
 * Drives the OGR settings page and its dialog extension the way the program would, and checks the
 * widgets shown and the results written. A definition goes into the page with <<, a test finds the
 * child widgets and changes them, and >> writes the choices back to the definition, the remembered
 * settings and the files beside the shapefile. Modal dialogs are answered by a scoped helper, so
 * nothing waits for a user. GDAL and its ogrinfo program then confirm that the written projection
 * and index can be used.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrFileDefinitionWidget.h>
#include <norvia/ogr/OgrGuiDialogExtension.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/ShpJsonDefinitionController.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/JsonDataCreationController.h>
#include <norvia/gui/CharsetSelector.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/utils/Paths.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <iconv.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// Three points on the diagonal, spaced so that a search window can take in some and leave out
// others.
const QByteArray points = "wkt,name\n\"POINT (1 1)\",a\n\"POINT (5 5)\",b\n\"POINT (9 9)\",c\n";

// A null codec leaves the entry unset, which differs from passing an empty string: that one would
// be stored.
dp::JsonDefinition json(const QString &path, const QString &codec = QString())
{
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    dp::JsonController::setOpenWith(definition, QStringLiteral("OgrDataProvider"));
    if (!codec.isNull())
        dp::JsonController::setCodec(definition, codec);
    return definition;
}

// Answers every modal dialog with `button` and progress dialogs by waiting; counts the requests.
struct Answers
{
    int button = 1;
    int modal = 0;
    // Declared last, so the button and the counter are set before the scope can use them. The
    // callback holds the address of this object, which therefore must stay where it was created.
    // The button is read at each request, so a test may change it after construction.
    gui::ScopedDialogAnswerer scope{[this](const gui::DialogRequest &request) {
        if (request.kind == gui::DialogRequest::Modal)
            ++modal;
        gui::DialogAnswer answer;
        answer.button = button;
        return answer;
    }};
};

class SettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_dir = QDir(nt::newScratchDir());
    }

    // Without options the file gets neither a coordinate system nor a spatial index.
    QString shapefile(const QString &name, const QStringList &options = {})
    {
        return nt::makeFromCsv(m_dir.filePath(name), QStringLiteral("ESRI Shapefile"), points, {}, options);
    }

    // The page must already contain a charset selector, since the result of the search is used
    // unchecked.
    static QString selected(const OgrFileDefinitionWidget &page)
    {
        return page.findChild<gui::CharsetSelector *>()->currentCharset();
    }

    QDir m_dir;
};

TEST_F(SettingsPageTest, DialogExtensionAnswers)
{
    const QString shp = shapefile(QStringLiteral("roads.shp"), {"-lco", "ENCODING=UTF-8"});
    OgrGuiDialogExtension extension;
    // For KML and KMZ no dialog appears, the answer is 1 and the codec becomes UTF-8 even if
    // another was given; the upper-case extension counts too. For a shapefile one dialog appears:
    // button 0 leaves the codec unset, button 1 stores the one chosen on the page.
    const struct
    {
        QString path;
        QString codec;
        int button;
        int expected;
        int dialogs;
        QString codecAfter;
    } cases[] = {
        {m_dir.filePath(QStringLiteral("a.kml")), QStringLiteral("windows-1251"), 0, 1, 0, QStringLiteral("UTF-8")},
        {m_dir.filePath(QStringLiteral("a.KMZ")), QString(), 0, 1, 0, QStringLiteral("UTF-8")},
        {shp, QString(), 0, 0, 1, QString()},
        {shp, QString(), 1, 1, 1, QStringLiteral("UTF-8")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.button));
        dp::JsonDefinition definition = json(c.path, c.codec);
        EXPECT_TRUE(extension.canAccept(definition));
        Answers answers;
        answers.button = c.button;
        EXPECT_EQ(extension.showModal(definition, nullptr, nullptr), c.expected);
        EXPECT_EQ(answers.modal, c.dialogs);
        EXPECT_EQ(dp::JsonController::codec(definition), c.codecAfter);
    }
    dp::JsonDefinition other = json(shp);
    // The provider name is compared with regard to case, so the lower-case spelling is turned
    // down.
    dp::JsonController::setOpenWith(other, QStringLiteral("ogrdataprovider"));
    EXPECT_FALSE(extension.canAccept(other));
}

// The warning about names the DBF cuts follows the charset.
TEST_F(SettingsPageTest, WarningAboutLongNamesFollowsTheCharset)
{
    const struct
    {
        QStringList names;
        QString first, second;            // the charsets chosen in turn
        int firstWarnings, secondWarnings; // paragraphs of text
    } cases[] = {
        {{QStringLiteral("abcdefghijk"), QStringLiteral("id")}, QStringLiteral("UTF-8"), QStringLiteral("windows-1251"), 1, 1},
        // Six Cyrillic letters take 12 bytes in UTF-8 and 6 in Windows-1251.
        {{QStringLiteral("высота"), QStringLiteral("id")}, QStringLiteral("UTF-8"), QStringLiteral("windows-1251"), 1, 0},
        {{QStringLiteral("id"), QStringLiteral("name")}, QStringLiteral("UTF-8"), QStringLiteral("KOI8-R"), 0, 0},
    };
    // Splitting at the opening tag leaves one part per paragraph. Text without warnings still has
    // an empty paragraph, whose part is just "</p>" and adds nothing, so "<p ...></p>" counts as 0
    // and "<p ...>text</p>" as 1.
    const auto paragraphs = [](const QString &text) {
        int written = 0;
        for (const QString &part : text.split(QStringLiteral("<p style=\"color:#9F6000\">"), Qt::SkipEmptyParts))
            written += part != QLatin1String("</p>");
        return written;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        dp::JsonDefinition definition = json(m_dir.filePath(QStringLiteral("new.shp")), c.first);
        // The file does not exist yet; this flag marks the definition as one for a new table,
        // which is what makes the page look at the names.
        dp::JsonDataCreationController::setCreate(definition, true);
        ShpJsonDefinitionController::setAttributeNames(definition, c.names);
        OgrFileDefinitionWidget page;
        page << definition;
        ASSERT_TRUE(page.findChild<QLabel *>(QStringLiteral("warningLabel")));
        EXPECT_TRUE(page.warningText().startsWith(QStringLiteral("<p style=\"color:#9F6000\">")));
        EXPECT_TRUE(page.warningText().endsWith(QStringLiteral("</p>")));
        EXPECT_EQ(paragraphs(page.warningText()), c.firstWarnings) << page.warningText().toStdString();
        if (c.firstWarnings == 0) {
            EXPECT_EQ(page.warningText(), QStringLiteral("<p style=\"color:#9F6000\"></p>"));
        }
        // Changing the selector alone must refresh the warning, without loading the definition
        // again.
        page.findChild<gui::CharsetSelector *>()->setCharset(c.second);
        EXPECT_EQ(paragraphs(page.warningText()), c.secondWarnings) << page.warningText().toStdString();
    }
    // An existing file is no new table: no names, no label.
    OgrFileDefinitionWidget page;
    dp::JsonDefinition definition = json(shapefile(QStringLiteral("old.shp")), QStringLiteral("UTF-8"));
    // The name is too long on purpose: the label stays away because no table is being created, not
    // for want of something to warn about.
    ShpJsonDefinitionController::setAttributeNames(definition, {QStringLiteral("abcdefghijk")});
    page << definition;
    EXPECT_FALSE(page.findChild<QLabel *>(QStringLiteral("warningLabel")));
}

TEST_F(SettingsPageTest, RowsOfferWhatTheFileLacks)
{
    const QString complete = shapefile(QStringLiteral("complete.shp"), {"-a_srs", "EPSG:4326", "-lco", "SPATIAL_INDEX=YES"});
    const QString bare = shapefile(QStringLiteral("bare.shp"));
    const QString gml = nt::makeFromCsv(m_dir.filePath(QStringLiteral("g.gml")), QStringLiteral("GML"), points);
    const QString shz = nt::makeFromCsv(m_dir.filePath(QStringLiteral("z.shz")), QStringLiteral("ESRI Shapefile"), points);
    // Guards the premise of the first case: if the driver had not written these files, the missing
    // rows would prove nothing.
    ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("complete.qix"))));
    ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("complete.prj"))));
    // The flags say which widgets exist. A bare shapefile gets all three, GML gets the coordinate
    // system button without the boxes, and a zipped shapefile gets none, like the complete one.
    const struct
    {
        QString path;
        bool button, prj, index;
    } cases[] = {
        {complete, false, false, false},
        {bare, true, true, true},
        {gml, true, false, false},
        {shz, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both kinds of definition must lead to the same rows.
        for (const bool fromJson : {false, true}) {
            OgrFileDefinitionWidget page;
            if (fromJson)
                page << json(c.path, QStringLiteral("UTF-8"));
            else
                page << OgrFileDefinition(c.path);
            auto *button = page.findChild<gui::OrvexButton *>();
            auto *prj = page.findChild<QCheckBox *>(QStringLiteral("prjBox"));
            auto *index = page.findChild<QCheckBox *>(QStringLiteral("indexBox"));
            // A row that does not apply is absent, not merely hidden or disabled, so the search
            // has to return null.
            EXPECT_EQ(bool(button), c.button);
            EXPECT_EQ(bool(prj), c.prj);
            EXPECT_EQ(bool(index), c.index);
            EXPECT_TRUE(page.windowTitle().endsWith(QStringLiteral(" [") + QFileInfo(c.path).fileName() + "]"));
            if (prj) {
                EXPECT_TRUE(prj->isEnabled());
                EXPECT_TRUE(prj->isChecked());
                // The box is ticked from the start, so a system must be preset as well: geographic
                // WGS 84.
                ASSERT_TRUE(button->coordSystem());
                EXPECT_TRUE(button->coordSystem()->isEqual(
                    cs::OrvexFactory::defaultOrvexFactory()->latLongWgs84CoordSystem()));
            }
            if (index) {
                // Building an index is left for the user to choose.
                EXPECT_FALSE(index->isChecked());
            }
        }
    }
}

TEST_F(SettingsPageTest, RememberedCharset)
{
    const QString shp = shapefile(QStringLiteral("cp.shp"), {"-lco", "ENCODING=CP1251"});
    QSettings settings;
    // Three charsets now compete for the existing file: CP1251 in the file, KOI8-R remembered, and
    // the one in the definition.
    settings.setValue(QLatin1String(OgrFileDefinitionWidget::LastCharsetKey), QStringLiteral("KOI8-R"));

    OgrFileDefinition definition(shp);
    definition.setCodecByName("windows-1251");
    OgrFileDefinitionWidget fromDefinition;
    fromDefinition.useSettings(&settings);
    fromDefinition << definition;
    // With an OgrFileDefinition the remembered charset wins over the windows-1251 it carries.
    EXPECT_EQ(selected(fromDefinition), QStringLiteral("KOI8-R"));

    OgrFileDefinitionWidget fromJson;
    fromJson.useSettings(&settings);
    fromJson << json(shp, QStringLiteral("UTF-8"));
    // With a JSON definition for an existing file the detected charset wins over both the
    // remembered one and the UTF-8 given.
    EXPECT_EQ(selected(fromJson), QStringLiteral("windows-1251"));

    // A new file has nothing to detect: the remembered one, else the definition's.
    OgrFileDefinitionWidget fresh;
    fresh.useSettings(&settings);
    fresh << json(m_dir.filePath(QStringLiteral("new.shp")), QStringLiteral("UTF-8"));
    EXPECT_EQ(selected(fresh), QStringLiteral("KOI8-R"));

    fresh.findChild<gui::CharsetSelector *>()->setCharset(QStringLiteral("IBM866"));
    // Made without a codec, so the value found afterwards can come from the page alone.
    dp::JsonDefinition written = json(m_dir.filePath(QStringLiteral("new.shp")));
    fresh >> written;
    EXPECT_EQ(dp::JsonController::codec(written), QStringLiteral("IBM866"));
    // Writing back also updates the remembered charset.
    EXPECT_EQ(settings.value(QLatin1String(OgrFileDefinitionWidget::LastCharsetKey)).toString(), QStringLiteral("IBM866"));
    // This page was loaded before the setting changed to IBM866 and must still write its own
    // selection.
    fromDefinition >> definition;
    EXPECT_EQ(QString::fromLatin1(definition.codec()->name()), QStringLiteral("KOI8-R"));

    // With no settings, no codec and no file to inspect, UTF-8 remains.
    OgrFileDefinitionWidget unset;
    unset << json(m_dir.filePath(QStringLiteral("new.shp")));
    EXPECT_EQ(selected(unset), QStringLiteral("UTF-8"));
}

// The code page names go to iconv as they stand (SpatiaLite's shapefile module).
TEST_F(SettingsPageTest, EveryOfferedCharsetIsKnownToIconv)
{
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(gui::CharsetSelector::charsets().isEmpty());
    for (const QString &name : gui::CharsetSelector::charsets()) {
        const iconv_t converter = iconv_open("UTF-8", name.toLatin1().constData());
        EXPECT_NE(converter, iconv_t(-1)) << name.toStdString();
        // The failure value is not a converter and must not be closed.
        if (converter != iconv_t(-1))
            iconv_close(converter);
        EXPECT_TRUE(QTextCodec::codecForName(name.toLatin1())) << name.toStdString();
    }
}

// Keeps two trimmed lines per point, its name and its geometry, so results can be compared
// regardless of the rest of the listing. Extra options are placed before the path.
QStringList features(const QString &path, const QStringList &extra)
{
    QStringList lines;
    const QString listing = QString::fromUtf8(nt::runGdalProgram(QStringLiteral("ogrinfo"), QStringList{"-ro", "-al", "-q"} + extra << path));
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1String("name (")) || line.trimmed().startsWith(QLatin1String("POINT")))
            lines << line.trimmed();
    return lines;
}

// Writing the choices back writes the ".prj" GDAL reads and builds an index GDAL uses.
TEST_F(SettingsPageTest, WrittenPrjAndIndexServeGdal)
{
    // The space and the double quote reach the statement that builds the index, because the layer
    // is named after the file.
    for (const char *name : {"roads.shp", "my roads.shp", "q\"x.shp"}) {
        SCOPED_TRACE(name);
        m_dir = QDir(nt::newScratchDir());
        const QString shp = shapefile(QString::fromUtf8(name));
        const QStringList window{"-spat", "4", "4", "10", "10"};
        const QStringList before = features(shp, window);
        // The window from 4 to 10 holds the points at 5 and 9 but not the one at 1: two features
        // with two lines each.
        ASSERT_EQ(before.size(), 4);

        OgrFileDefinitionWidget page;
        page << json(shp, QStringLiteral("UTF-8"));
        auto *button = page.findChild<gui::OrvexButton *>();
        ASSERT_TRUE(button);
        // Different from the preset WGS 84, so the check at the end can tell a written choice from
        // the default.
        const cs::CoordSystemPtr chosen = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
        button->setCoordSystem(chosen);
        page.findChild<QCheckBox *>(QStringLiteral("indexBox"))->setChecked(true);
        int notices = 0;
        // The notification manager outlives this loop pass while the slot refers to a local
        // counter, so the connection has to be cut before the counter goes.
        const QMetaObject::Connection counting = QObject::connect(
            NotificationManager::instance(), &NotificationManager::pushed, [&notices] { ++notices; });
        {
            Answers answers;
            dp::JsonDefinition written = json(shp);
            page >> written;
            EXPECT_FALSE(dp::JsonController::prj(written).isEmpty());
        }
        // Lets queued events run while the counter is still connected, so a notice that arrives
        // late is counted.
        QCoreApplication::processEvents();
        QObject::disconnect(counting);
        EXPECT_EQ(notices, 0);

        EXPECT_TRUE(QFile::exists(utils::makeByExtension(QFileInfo(shp), "qix", QString()).filePath()));
        // The same search must give the same lines now that an index lies beside the file.
        EXPECT_EQ(features(shp, window), before);
        const auto peer = nt::openPeer(shp);
        OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(peer->layer());
        ASSERT_TRUE(srs);
        // GDAL compares the meaning of the two systems, so differences in how the ".prj" is worded
        // do not matter.
        EXPECT_TRUE(OSRIsSame(srs, chosen->copyOgrSpatialReference().get()));
    }
}

// The name is put in double quotes, with a backslash before each quote or backslash inside it. The
// layer q"x becomes "q\"x" and a\b becomes "a\\b"; the literals below show one more level of
// escaping for C++.
TEST(SpatialIndexStatement, QuotesTheLayerName)
{
    const struct
    {
        const char *layer;
        const char *statement;
    } cases[] = {
        {"roads", "CREATE SPATIAL INDEX ON \"roads\""},
        {"my roads", "CREATE SPATIAL INDEX ON \"my roads\""},
        {"q\"x", "CREATE SPATIAL INDEX ON \"q\\\"x\""},
        {"a\\b", "CREATE SPATIAL INDEX ON \"a\\\\b\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spatialIndexStatement(QString::fromUtf8(c.layer)), QByteArray(c.statement));
}

} // namespace
