/*
 * Tests the file definitions of DWG, DXF and DGN drawings: built from JSON, saved and loaded
 * through text and binary archives, cloned, and used to open real files. The helpers build the
 * JSON input and carry a definition through an archive, with the same item name for saving and
 * loading. The fixture registers the definition classes before each test and holds the coordinate
 * system factory while it runs.
 */
#include <norvia/drawings/DwgDgnFileDefinition.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

const QString kUtm37 = QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");

class DrawingDefinitions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_factory = norvia::testing::shippedFactory();
        // Registered twice on purpose: a repeated call must leave both classes registered.
        registerDrawingDefinitions();
        registerDrawingDefinitions();
        EXPECT_TRUE(serialization::Serializable::isRegistered(QStringLiteral("DwgFileDefinition")));
        EXPECT_TRUE(serialization::Serializable::isRegistered(QStringLiteral("DgnFileDefinition")));
    }
    // Held as a member so that the factory lives as long as the test that turns strings into
    // systems.
    std::shared_ptr<cs::OrvexFactory> m_factory;
};

// A null axis leaves the key out altogether, while an empty but non-null one is still stored. For
// prj, null and empty both mean that nothing is set.
dp::JsonDefinition json(const QString &source, const QString &axis, const QString &prj)
{
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, source);
    if (!axis.isNull())
        definition.setValue(QStringLiteral("axis"), axis);
    if (!prj.isEmpty())
        dp::JsonController::setPrj(definition, prj);
    return definition;
}

QString textSaved(const serialization::Serializable &object)
{
    // Archive and stream are destroyed at the end of the inner scope, so the text is finished
    // before it is returned.
    QString text;
    {
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.openItem("definition");
        archive.saveSerializable(&object);
        archive.closeItem();
    }
    return text;
}

// The text is taken by value because QTextStream needs a string it may modify. Exceptions from
// loading pass through to the caller, which the test of the missing code depends on.
serialization::SerializablePtr textLoaded(QString text)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    EXPECT_TRUE(archive.openItem("definition"));
    auto object = archive.loadSerializable();
    archive.closeItem();
    return object;
}

// Writes and reads with separate streams. The writing archive and stream are gone before the bytes
// are opened again, and the item name must match the one saved.
serialization::SerializablePtr binaryRoundTrip(const serialization::Serializable &object)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        serialization::BinaryOutputArchive archive(stream);
        archive.openItem("definition");
        archive.saveSerializable(&object);
        archive.closeItem();
    }
    QDataStream stream(bytes);
    serialization::BinaryInputArchive archive(stream);
    EXPECT_TRUE(archive.openItem("definition"));
    auto loaded = archive.loadSerializable();
    archive.closeItem();
    return loaded;
}

} // namespace

TEST_F(DrawingDefinitions, FromJsonByTheSourcesSuffix)
{
    // The upper-case DXF shows that the suffix is matched without regard to case, and that DXF
    // shares the class of DWG. The dwf suffix belongs to neither class and must give null rather
    // than an exception.
    const struct
    {
        const char *source;
        const char *className; // empty: no definition
    } cases[] = {{"/d/a.dwg", "DwgFileDefinition"},
                 {"/d/a.DXF", "DwgFileDefinition"},
                 {"/d/a.dgn", "DgnFileDefinition"},
                 {"/d/a.dwf", ""}};
    for (const auto &c : cases) {
        const auto definition = fileDefinitionFromJson(json(QString::fromUtf8(c.source), QString(), QString()));
        // An empty class name marks a case without a definition. The continue keeps the checks
        // below from dereferencing null.
        if (!*c.className) {
            EXPECT_EQ(definition, nullptr) << c.source;
            continue;
        }
        ASSERT_NE(definition, nullptr) << c.source;
        EXPECT_EQ(definition->class_id(), QString::fromLatin1(c.className));
        EXPECT_EQ(definition->path(), QString::fromUtf8(c.source));
        // No axis and no system were put in the JSON, so the definition has the default code and a
        // null system.
        EXPECT_EQ(definition->axisRotationCode().toString(), QStringLiteral("XYZ0"));
        EXPECT_EQ(definition->coordSystem(), nullptr);
    }
}

TEST_F(DrawingDefinitions, FromJsonTakeAValidAxisAndTheSystem)
{
    const auto chosen = fileDefinitionFromJson(json(QStringLiteral("/d/a.dxf"), QStringLiteral("xZY0"), kUtm37));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->axisRotationCode().toString(), QStringLiteral("xZY0"));
    ASSERT_NE(chosen->coordSystem(), nullptr);
    EXPECT_EQ(chosen->coordSystem()->prjStr(), kUtm37);
    // XXZ0 names X twice and Y not at all. Such a code does not fail the whole definition, which
    // falls back to XYZ0.
    const auto invalid = fileDefinitionFromJson(json(QStringLiteral("/d/a.dgn"), QStringLiteral("XXZ0"), QString()));
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->axisRotationCode().toString(), QStringLiteral("XYZ0"));
}

TEST_F(DrawingDefinitions, ArchivesKeepFileSystemAndCode)
{
    // The Cyrillic path checks that both archive formats keep characters outside ASCII.
    DgnFileDefinition dgn(QStringLiteral("/чертежи/план.dgn"));
    dgn.setCoordSystemFromString(kUtm37);
    dgn.setAxisRotationCode(AxisRotationCode::fromString(QStringLiteral("yZx0")));
    // This one keeps its default code and has no system, so the loop also covers saving and
    // loading a null system.
    DwgFileDefinition plain(QStringLiteral("/чертежи/a.dxf"));
    // The casts give both pointers one type, which the braced list needs. With two definitions and
    // two formats, the body runs four times.
    for (const DwgDgnFileDefinition *original :
         {static_cast<const DwgDgnFileDefinition *>(&dgn), static_cast<const DwgDgnFileDefinition *>(&plain)}) {
        for (const auto &loaded : {textLoaded(textSaved(*original)), binaryRoundTrip(*original)}) {
            // Loading returns the general serializable type, so the cast also proves that a
            // drawing definition came back. The class id then tells DWG from DGN.
            const auto definition = std::dynamic_pointer_cast<DwgDgnFileDefinition>(loaded);
            ASSERT_NE(definition, nullptr);
            EXPECT_EQ(definition->class_id(), original->class_id());
            EXPECT_EQ(definition->path(), original->path());
            EXPECT_EQ(definition->axisRotationCode(), original->axisRotationCode());
            if (original->coordSystem()) {
                ASSERT_NE(definition->coordSystem(), nullptr);
                EXPECT_EQ(definition->coordSystem()->prjStr(), original->coordSystem()->prjStr());
            } else {
                EXPECT_EQ(definition->coordSystem(), nullptr);
            }
        }
    }
}

TEST_F(DrawingDefinitions, AnArchiveWithoutTheCodeFailsWithTheTooShortMessage)
{
    DwgFileDefinition definition(QStringLiteral("/d/a.dxf"));
    // A code other than the default XYZ0, so the text found below is the one set here.
    definition.setAxisRotationCode(AxisRotationCode::fromString(QStringLiteral("Xyz0")));
    QString text = textSaved(definition);
    const int at = text.indexOf(QStringLiteral("\"Xyz0\""));
    ASSERT_GE(at, 0) << qPrintable(text);
    // Cuts out the whole line that holds the code, including its line break. If the code were on
    // the first line, lastIndexOf would give -1 and lineStart would be 0.
    const int lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    text.remove(lineStart, text.indexOf(QLatin1Char('\n'), at) + 1 - lineStart);
    try {
        textLoaded(text);
        ADD_FAILURE() << "loaded without the code:\n" << qPrintable(text);
    } catch (const std::exception &error) {
        // The quotes in the message are empty: the missing entry reaches the code's parser as an
        // empty string, and its length check rejects it.
        EXPECT_NE(std::string(error.what()).find("Недостаточная длина строки ''. Должно быть 4 символа."),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(DrawingDefinitions, CloneSharesTheSystem)
{
    DgnFileDefinition definition(QStringLiteral("/d/a.dgn"), dp::Access_ReadOnly);
    definition.setCoordSystemFromString(kUtm37);
    definition.setAxisRotationCode(AxisRotationCode::fromString(QStringLiteral("YZX0")));
    const auto clone = std::dynamic_pointer_cast<DgnFileDefinition>(definition.clone());
    ASSERT_NE(clone, nullptr);
    // Compares the pointers and not the contents: the clone refers to the same system object.
    EXPECT_EQ(clone->coordSystem(), definition.coordSystem());
    EXPECT_EQ(clone->axisRotationCode(), definition.axisRotationCode());
    EXPECT_EQ(clone->accessMode(), dp::Access_ReadOnly);
    // An empty string takes the system away, leaving null.
    definition.setCoordSystemFromString(QString());
    EXPECT_EQ(definition.coordSystem(), nullptr);
}

TEST_F(DrawingDefinitions, OpenTheirDrawings)
{
    // A directory with a Cyrillic name, so the opening of both formats is tested with such a path
    // too.
    const QString dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("Чертежи"));
    QDir().mkpath(dir);
    DwgDgn::SystemInterface &library = *DwgDgn_createSystemInterface();

    const DwgFileDefinition dxf(gdalDrawing(dir, QStringLiteral("план"), QStringLiteral("DXF"), false));
    EXPECT_NE(dxf.loadSource(library, nullptr), nullptr);

    // Declared before the model and so destroyed after it. The QFile found below is a child of
    // this object and lives as long as it does.
    QObject parent;
    const DgnFileDefinition dgn(gdalDrawing(dir, QStringLiteral("план"), QStringLiteral("DGN"), false));
    auto model = dgn.loadSource(library, &parent);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(parent.findChild<QFile *>(), nullptr);
    DwgDgn::Extents3d extents;
    EXPECT_TRUE(model->getExtents(extents));
    EXPECT_EQ(extents.maxX, 10);
}

TEST_F(DrawingDefinitions, AnEmptyDgnCannotBeMapped)
{
    const QString path =
        writeText(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("empty.dgn")), QByteArray());
    // The file exists but has no bytes, so the failure comes from mapping it and not from finding
    // it. The exception text names the failed expression.
    QObject parent;
    try {
        DgnFileDefinition(path).loadSource(*DwgDgn_createSystemInterface(), &parent);
        ADD_FAILURE() << "an empty file was mapped";
    } catch (const std::logic_error &error) {
        EXPECT_NE(std::string(error.what()).find("file->map"), std::string::npos) << error.what();
    }
}
