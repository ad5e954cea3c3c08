// The TAB structure dialog: names proposed for new fields, the check of a
// request without a gui, OK on a failed check, and a schema change of a
// table GDAL wrote, driven through the dialog's widgets and read back by GDAL.

#include "../../../tests/tabread/TabReadSupport.h"

#include <norvia/tabgui/TabTableSpecDialogModel.h>
#include <norvia/tabgui/TorvelTableSchemaDialog.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/Gui.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/gui/TableSchemaDialogInvoker.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The defaults give a plain text field of 20 characters, enough for tests that are about names.
dp::AttributeDefinitionPtr field(const QString &name, dp::TabFieldType type = dp::TabFieldType::Char, int length = 20)
{
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(name, type, length, 0));
}

// The fields keep the order of the names, so position i in the list is row i in the dialog.
dp::TableSchema fields(const QStringList &names)
{
    dp::AttributeList list;
    for (const QString &name : names)
        list.append(field(name));
    return dp::TableSchema(list);
}

// A missing widget is reported with its name, but the function still returns null. Most callers
// use the result at once, so a renamed widget ends in a crash right after that message.
template <class W>
W *child(QWidget &dialog, const char *name)
{
    W *widget = dialog.findChild<W *>(QLatin1String(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// The click goes to the real button, so the dialog's own check runs just as it does for a user.
// Calling accept() directly could bypass it.
void clickOk(QWidget &dialog)
{
    QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

TEST(TorvelTableSchemaDialogTest, NewFieldNames)
{
    const QString base = QStringLiteral("Новый_Элемент");
    struct Case
    {
        const char *label;
        QStringList names;
        QString expected;
    };
    // In each case the expected name is the first of base, base1, base2 and so on that is absent
    // from the list. With base and base1 taken, in either order, it is base2. With base2 alone
    // taken, the plain base is still free.
    const Case cases[] = {
        {"empty table", {}, base},
        {"base and base1 taken", {base, base + "1"}, base + "2"},
        {"base1 before base: every hit counts", {base + "1", base}, base + "2"},
        {"only base2 taken", {base + "2"}, base},
        {"longer names and other letter case", {base + "_x", base + "12", QStringLiteral("новый_элемент")}, base},
        {"other letter case beside the taken base", {QStringLiteral("НОВЫЙ_ЭЛЕМЕНТ1"), base}, base + "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Nothing is shown here. The dialog is only filled with a schema and asked for a name.
        TorvelTableSchemaDialog dialog(nullptr, nullptr);
        dialog.setSchema(fields(c.names));
        EXPECT_EQ(dialog.generateItemName(), c.expected);
    }
}

TEST(TorvelTableSchemaDialogTest, WithoutGuiTheRequestIsOnlyChecked)
{
    const TabTableSpecDialogModel model;
    TabSchemaSpec valid(&TabSchemaDriver::instance(), fields({"a", "b"}));
    // Without a gui there is nobody to ask, so a valid request is accepted as it stands.
    EXPECT_TRUE(model.showModal(valid, nullptr, nullptr, nullptr));

    // One name contains a blank, and the other two are the same apart from letter case, which the
    // driver counts as a duplicate.
    TabSchemaSpec invalid(&TabSchemaDriver::instance(), fields({"has blank", "twice", "TWICE"}));
    const QStringList errors = TabSchemaDriver::instance().schemaErrors(invalid.schema());
    // At least two messages are needed, or the joining with "; " below would not be put to the
    // test.
    ASSERT_GE(errors.size(), 2);
    try {
        model.showModal(invalid, nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error &error) {
        // The exception carries the driver's full list in the driver's order, so a caller without
        // a gui loses none of the messages.
        EXPECT_EQ(QString::fromStdString(error.what()), errors.join("; "));
    }

    // Another kind of request: nothing shown, nothing checked.
    dp::TableSchemaSpec other(&TabSchemaDriver::instance(), fields({"has blank"}));
    utils::HandlerAcceptor &request = other;
    // The name "has blank" made the call above throw. Here the request is no TabSchemaSpec, and
    // the answer is a plain false.
    EXPECT_FALSE(model.showModal(request, nullptr, nullptr, nullptr));
}

// Runs `script` on the dialog that asks the answerer; message boxes are recorded and closed.
class DialogScript
{
public:
    // The lambda keeps its own copy of the script but refers to this object through its pointer,
    // so a DialogScript has to stay where it was built for as long as dialogs may ask.
    explicit DialogScript(std::function<void(TorvelTableSchemaDialog &)> script)
        : m_answerer([this, script](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            // Anything that is not a modal dialog is taken as a message box: its text is kept for
            // the test and OK is the answer, so the code under test goes on.
            if (request.kind != gui::DialogRequest::Modal) {
                messages.append(request.text);
                answer.button = QMessageBox::Ok;
                return answer;
            }
            // The dialog is found by its type among the open top-level widgets. If there is none,
            // the default answer goes back and the script does not run, which is why tests record
            // values inside it.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<TorvelTableSchemaDialog *>(widget)) {
                    dialog->show();
                    script(*dialog);
                    // The script's clicks decide the answer. Accepted comes back only if an OK
                    // click got past the check, otherwise the result is still Rejected.
                    answer.button = dialog->result();
                    dialog->hide();
                }
            }
            return answer;
        })
    {
    }

    // Declared before the answerer, so it exists before the first request can come in and is
    // destroyed after the answerer has gone.
    QStringList messages;

private:
    gui::ScopedDialogAnswerer m_answerer;
};

TEST(TorvelTableSchemaDialogTest, OkOnAFailedCheckKeepsTheDialogOpen)
{
    TabSchemaSpec spec(&TabSchemaDriver::instance(), fields({"a", "b"}));
    // Copied now, because showModal() writes the edited schema into the request. The old field ids
    // are needed for the last check.
    const dp::TableSchema before = spec.schema();
    QString shownError;
    int resultAfterFirstOk = -1;
    DialogScript script([&](TorvelTableSchemaDialog &dialog) {
        // Column 0 holds the name. Turning "b" into "A" collides with "a", since names are
        // compared without regard to letter case.
        dialog.schemaModel()->item(1, 0)->setText(QStringLiteral("A"));
        clickOk(dialog);
        // A dialog that was not closed still has the result Rejected. The starting value of -1
        // shows that the script really got this far.
        resultAfterFirstOk = dialog.result();
        shownError = child<QLabel>(dialog, "labelErrors")->text();
        // The user mends the name and OK goes through.
        dialog.schemaModel()->item(1, 0)->setText(QStringLiteral("c"));
        clickOk(dialog);
    });
    Gui gui;
    EXPECT_TRUE(TabTableSpecDialogModel().showModal(spec, &gui, nullptr, nullptr));
    EXPECT_EQ(resultAfterFirstOk, int(QDialog::Rejected));
    EXPECT_FALSE(shownError.isEmpty());
    EXPECT_EQ(spec.schema().names(), (QStringList{"a", "c"}));
    // A renamed field keeps its id. This is how a renaming can be told from one field removed and
    // another added, which would lose the column's values.
    EXPECT_EQ(spec.schema().attribute(1).id(), before.attribute(1).id());
}

TEST(TorvelTableSchemaDialogTest, FormStartsWithoutPlaceholderAndOkUnchangedIsNoChange)
{
    TabSchemaSpec spec(&TabSchemaDriver::instance(), fields({"a"}));
    // The starting text differs from the expected empty one, so the check at the end also proves
    // that the label was read.
    QString label = QStringLiteral("unset");
    DialogScript script([&](TorvelTableSchemaDialog &dialog) {
        label = child<QLabel>(dialog, "labelErrors")->text();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Редактирование структуры таблицы"));
        clickOk(dialog);
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    });
    Gui gui;
    // The dialog was accepted, yet the answer is false: here false means that there is nothing to
    // change, not that the user cancelled.
    EXPECT_FALSE(TabTableSpecDialogModel().showModal(spec, &gui, nullptr, nullptr));
    EXPECT_EQ(label, QString());
}

// A table GDAL wrote from a CSV: points in EPSG:4326, Windows-1251 texts.
QString writeCsvTable(const QString &dir)
{
    const QString csv = QDir(dir).filePath(QStringLiteral("towns.csv"));
    {
        // The inner scope matters: the stream is flushed and the file closed at its end, before
        // ogr2ogr reads it.
        QFile file(csv);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        // The CSV is written as UTF-8, and ogr2ogr converts the texts to CP1251 for the table.
        // Without the codec the Cyrillic names would depend on the machine's locale.
        out.setCodec("UTF-8");
        out << QStringLiteral("x,y,name,num,val,day,code\n"
                              "37.62,55.75,Москва,12,1.25,2020-01-02,msk\n"
                              "30.31,59.94,Санкт-Петербург,5,2.5,2021-03-04,spb\n"
                              "49.1,55.79,Казань,-7,3.75,2022-05-06,kzn\n");
    }
    {
        // GDAL takes column types from the .csvt file beside the CSV. Without it the columns would
        // arrive as text, and the tests for retyped numbers and dates would have nothing to start
        // from.
        QFile types(QDir(dir).filePath(QStringLiteral("towns.csvt")));
        EXPECT_TRUE(types.open(QIODevice::WriteOnly));
        types.write("Real,Real,String(20),Integer,Real,Date,String(10)\n");
    }
    const QString tab = QDir(dir).filePath(QStringLiteral("towns.tab"));
    QProcess ogr;
    // The x and y columns become the points and are then dropped, which leaves the fields name,
    // num, val, day and code.
    ogr.start(QStringLiteral("ogr2ogr"), {"-f", "MapInfo File", "-lco", "ENCODING=CP1251", "-a_srs", "EPSG:4326", "-oo",
                                          "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y", "-oo", "KEEP_GEOM_COLUMNS=NO",
                                          tab, csv});
    // The wait has no time limit. It also returns false if ogr2ogr could not be started, so a
    // missing tool shows up here first.
    EXPECT_TRUE(ogr.waitForFinished(-1));
    EXPECT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    return tab;
}

// Holds a field the way GDAL reports it. Equality takes in width and precision, so a field with
// the right type but the wrong size fails the comparison.
struct GdalField
{
    QString name;
    OGRFieldType type;
    int width;
    int precision;
    bool operator==(const GdalField &o) const
    {
        return name == o.name && type == o.type && width == o.width && precision == o.precision;
    }
};

// Lets gtest print readable fields when two lists differ, for example a name, its type number and
// then 12.3 for width 12 and precision 3.
std::ostream &operator<<(std::ostream &os, const GdalField &f)
{
    return os << f.name.toStdString() << ' ' << f.type << ' ' << f.width << '.' << f.precision;
}

// Rows and geometries run in step: entry i of both comes from the same record.
struct GdalRead
{
    std::vector<GdalField> fields;
    QList<QStringList> rows; // null values as "<null>"
    QStringList geometries;
};

// The dataset is closed on return, so the result is a copy and the table's files are free again.
// If the file cannot be opened, the failure is recorded and an empty result comes back.
GdalRead readWithGdal(const QString &path)
{
    GdalRead result;
    const GdalPeer gdal(path);
    EXPECT_TRUE(gdal.dataset());
    if (!gdal.dataset())
        return result;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(gdal.layer());
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, i);
        result.fields.push_back({QString::fromUtf8(OGR_Fld_GetNameRef(f)), OGR_Fld_GetType(f), OGR_Fld_GetWidth(f),
                                 OGR_Fld_GetPrecision(f)});
    }
    OGR_L_ResetReading(gdal.layer());
    // The handle is null after the last record, which ends the loop. Each feature is released at
    // the end of its own pass.
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(gdal.layer())}) {
        QStringList values;
        // A null value gets a text of its own, otherwise it would look the same as an empty
        // string.
        for (int i = 0; i < OGR_F_GetFieldCount(feature.get()); ++i)
            values.append(OGR_F_IsFieldSetAndNotNull(feature.get(), i)
                              ? QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), i))
                              : QStringLiteral("<null>"));
        result.rows.append(values);
        // The geometry belongs to the feature, so it has to be turned into text before the feature
        // is released.
        result.geometries.append(gdalWkt(OGR_F_GetGeometryRef(feature.get())));
    }
    return result;
}

// Rows are looked up by name at each step, because removing and moving fields shifts their
// numbers. Not finding exactly one match is a failure, and with no match the result is -1.
int rowOf(TorvelTableSchemaDialog &dialog, const QString &name)
{
    const auto items = dialog.schemaModel()->findItems(name, Qt::MatchExactly, 0);
    EXPECT_EQ(items.size(), 1) << name.toStdString();
    return items.isEmpty() ? -1 : items.front()->row();
}

// The type boxes and the up, add and remove buttons work on the current field, so a script selects
// the field before it uses them.
void selectField(TorvelTableSchemaDialog &dialog, const QString &name)
{
    child<QTableView>(dialog, "tableSchemaView")->selectRow(rowOf(dialog, name));
}

// The type is chosen by its meta type id, kept as the item's data, so the visible texts do not
// matter. Length and precision follow the type, so these values are the ones that remain.
void setFieldType(TorvelTableSchemaDialog &dialog, int type, int length, int precision)
{
    auto *combo = child<QComboBox>(dialog, "typeCombobox");
    combo->setCurrentIndex(combo->findData(type));
    child<gui::Int32SpinBox>(dialog, "lengthSpinBox")->setValue(length);
    child<gui::Int32SpinBox>(dialog, "precisionSpinBox")->setValue(precision);
}

void click(TorvelTableSchemaDialog &dialog, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// Each test gets its own table, written by GDAL into a fresh folder and then opened for editing.
// GDAL's reading of it is taken first, so later results can be compared with the state before our
// code touched the files.
class TableSchemaChangeFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = newScratchDir();
        m_path = writeCsvTable(m_dir);
        m_before = readWithGdal(m_path);
        ASSERT_EQ(m_before.rows.size(), 3);
        m_registry.registerExtension(new gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>(&m_registry));
        m_opened = openTab(m_path);
        ASSERT_TRUE(m_opened.table);
        m_table = std::make_shared<dp::TransactionalTable>(m_opened.table);
    }

    // Shows the dialog for the table through the invoker, as the program does.
    bool change(DialogScript &)
    {
        // The invoker asks whatever answerer is in place, so a DialogScript must be alive during
        // the call. The parameter makes the caller have one, although its value is not used.
        gui::TableSchemaDialogInvoker invoker(&m_gui, nullptr, {m_table}, m_table);
        return invoker.changeTableSchema(m_registry);
    }

    Gui m_gui;
    gui::DataObjectSpecDialogRegistry m_registry;
    QString m_dir;
    QString m_path;
    GdalRead m_before;
    OpenedTab m_opened;
    std::shared_ptr<dp::TransactionalTable> m_table;
};

TEST_F(TableSchemaChangeFlowTest, FieldsAddedRemovedMovedRetypedAndRenamed)
{
    // The steps build on each other. From name, num, val, day, code the script removes day, moves
    // val above num, gives both a new type, renames code to label and adds a field below it.
    DialogScript script([](TorvelTableSchemaDialog &dialog) {
        selectField(dialog, "day");
        click(dialog, "removeAttributeButton");
        selectField(dialog, "val");
        click(dialog, "upButton");
        selectField(dialog, "num");
        setFieldType(dialog, QMetaType::QString, 10, 0);
        selectField(dialog, "val");
        // The decimal type has no fixed meta type number, so its id comes from the registration
        // call.
        setFieldType(dialog, QDecNumber::registerMetaType(), 12, 3);
        dialog.schemaModel()->item(rowOf(dialog, "code"), 0)->setText(QStringLiteral("label"));
        // From here the field answers to its new name. It is the last row, and the added field
        // ends up after it.
        selectField(dialog, "label");
        click(dialog, "addAttributeButton");
        selectField(dialog, QStringLiteral("Новый_Элемент"));
        setFieldType(dialog, QMetaType::Int, 0, 0);
        clickOk(dialog);
    });
    ASSERT_TRUE(change(script)) << script.messages.join('\n').toStdString();
    // Both have to be released, since the transactional table holds the opened one too. Only then
    // does GDAL read files that our side no longer has open.
    m_opened = {};
    m_table.reset();

    const GdalRead after = readWithGdal(m_path);
    const std::vector<GdalField> expected = {{"name", OFTString, 20, 0},
                                             {"val", OFTReal, 12, 3},
                                             {"num", OFTString, 10, 0},
                                             {"label", OFTString, 10, 0},
                                             {QStringLiteral("Новый_Элемент"), OFTInteger, 0, 0}};
    EXPECT_EQ(after.fields, expected);
    // The values follow their fields: 1.25 is written with three decimals as 1.250, the number 12
    // becomes the text "12", and the added integer field reads 0 in the old records.
    const QList<QStringList> rows = {{"Москва", "1.250", "12", "msk", "0"},
                                     {"Санкт-Петербург", "2.500", "5", "spb", "0"},
                                     {"Казань", "3.750", "-7", "kzn", "0"}};
    EXPECT_EQ(after.rows, rows);
    // Changing the fields must leave the points exactly as they were, down to their text form.
    EXPECT_EQ(after.geometries, m_before.geometries);
    EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join('\n').toStdString();
}

// Taking all files, hidden ones and subfolders included, means that a leftover temporary or backup
// file breaks the comparison just as a changed byte does.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened gets a marker text, so it is not mistaken for an empty one.
        files.insert(QDir(dir).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unread>"));
    }
    return files;
}

QString copyAspatialTable(const QString &dir)
{
    // The table consists of these two files alone. Having no map or id file is what makes it a
    // table without graphics.
    for (const char *suffix : {"tab", "dat"}) {
        const QString name = QStringLiteral("aspatial-table.") + QLatin1String(suffix);
        EXPECT_TRUE(QFile::copy(testDataPath(QStringLiteral("tab/") + name), QDir(dir).filePath(name)));
        // QFile::copy() carries the permissions over, so a copy of read-only test data could not
        // be rewritten by the schema change.
        QFile(QDir(dir).filePath(name)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return QDir(dir).filePath(QStringLiteral("aspatial-table.tab"));
}

// One run through the invoker: the table to start from, what is done before and in the dialog, and
// what must come out. An empty before means that the table has no unsaved edits.
struct FlowCase
{
    const char *label;
    bool aspatialFixture;
    // Before the dialog: edits left unsaved in the table.
    std::function<void(dp::TransactionalTable &)> before;
    std::function<void(TorvelTableSchemaDialog &)> script;
    bool changed;
    bool dialogShown;
    // The files after, from the table's path and the files before.
    std::function<void(const QString &, const QMap<QString, QByteArray> &)> check;
};

void unchangedFiles(const QString &path, const QMap<QString, QByteArray> &before)
{
    // Keys are relative to the table's folder, so this works because the table lies directly in
    // the scratch folder that was recorded before.
    EXPECT_EQ(snapshot(QFileInfo(path).absolutePath()), before);
}

QString sibling(const QString &path, const char *suffix)
{
    const QFileInfo info(path);
    // Only the last suffix is replaced: towns.tab with "map" gives towns.map in the same folder.
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix));
}

const FlowCase FlowCases[] = {
    {"data only", false, nullptr,
     [](TorvelTableSchemaDialog &dialog) {
         click(dialog, "nonSpatialTableButton");
         clickOk(dialog);
     },
     true, true,
     [](const QString &path, const QMap<QString, QByteArray> &) {
         // Both files belong to the graphics. If they stayed behind, the table would have
         // leftovers that no longer match its records.
         EXPECT_FALSE(QFileInfo::exists(sibling(path, "map")));
         EXPECT_FALSE(QFileInfo::exists(sibling(path, "id")));
         const GdalPeer gdal(path);
         ASSERT_TRUE(gdal.dataset());
         EXPECT_EQ(OGR_L_GetGeomType(gdal.layer()), wkbNone);
         // The second argument makes GDAL count the records if need be. All three must survive the
         // loss of their geometry.
         EXPECT_EQ(OGR_L_GetFeatureCount(gdal.layer(), 1), 3);
     }},
    {"data and geometry for a table without graphics", true, nullptr,
     [](TorvelTableSchemaDialog &dialog) {
         // The table has no coordinate system of its own yet, so the script supplies one after
         // switching to the spatial kind.
         click(dialog, "spatialTableButton");
         child<gui::OrvexButton>(dialog, "orvexButton")
             ->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
                 QStringLiteral("CoordSys Earth Projection 1, 104")));
         clickOk(dialog);
     },
     true, true,
     [](const QString &path, const QMap<QString, QByteArray> &) {
         ASSERT_TRUE(QFileInfo::exists(sibling(path, "map")));
         const GdalPeer gdal(path);
         ASSERT_TRUE(gdal.dataset());
         OGR_L_ResetReading(gdal.layer());
         // The records existed before there were any graphics, so each must come back without a
         // geometry and not with an invented point.
         while (const handles::OgrFeature feature{OGR_L_GetNextFeature(gdal.layer())})
             EXPECT_FALSE(OGR_F_GetGeometryRef(feature.get()));
     }},
    {"a new coordinate system", false, nullptr,
     [](TorvelTableSchemaDialog &dialog) {
         // What the projection button's chooser hands over.
         child<gui::OrvexButton>(dialog, "orvexButton")
             ->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
                 QStringLiteral("CoordSys Earth Projection 10, 157, \"m\", 0")));
         clickOk(dialog);
     },
     true, true,
     [](const QString &path, const QMap<QString, QByteArray> &) {
         // GDAL works out the expected places itself from the CSV's coordinates, so the test does
         // not rest on our own projection code.
         const handles::OgrSpatialReference wgs84 = gdalEpsg(4326, true);
         const handles::OgrSpatialReference mercator = gdalEpsg(3857, true);
         const handles::OgrTransformation transform(OCTNewCoordinateTransformation(wgs84.get(), mercator.get()));
         ASSERT_TRUE(transform);
         const GdalRead read = readWithGdal(path);
         // The points stand in the order of the CSV rows and are matched with the records by
         // position, so the change must also keep the record order.
         const QPointF original[] = {{37.62, 55.75}, {30.31, 59.94}, {49.1, 55.79}};
         ASSERT_EQ(read.geometries.size(), 3);
         const GdalPeer gdal(path);
         ASSERT_TRUE(gdal.dataset());
         OGR_L_ResetReading(gdal.layer());
         for (const QPointF &point : original) {
             const handles::OgrFeature feature{OGR_L_GetNextFeature(gdal.layer())};
             ASSERT_TRUE(feature);
             OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
             ASSERT_TRUE(geometry);
             double x = point.x(), y = point.y();
             ASSERT_TRUE(OCTTransform(transform.get(), 1, &x, &y, nullptr));
             // Within the integer grid of the new bounds.
             EXPECT_NEAR(OGR_G_GetX(geometry, 0), x, 0.01);
             EXPECT_NEAR(OGR_G_GetY(geometry, 0), y, 0.01);
         }
     }},
    {"a system chosen behind the projection button", false, nullptr,
     [](TorvelTableSchemaDialog &dialog) {
         // The chooser runs inside the structure dialog; it answers for itself.
         const gui::ScopedDialogAnswerer chooser([&](const gui::DialogRequest &request) {
             // This answerer is in force until the script ends, so the chooser's request comes
             // here and not to the outer script, which would look for another structure dialog.
             EXPECT_EQ(request.title, QStringLiteral("Выбор системы координат"));
             auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("coordSystemTree"));
             EXPECT_NE(tree, nullptr);
             // The systems lie in nested groups, hence the recursive search. Exactly one hit is
             // required, because an ambiguous name could pick another system without notice.
             const auto found = tree ? tree->findItems(QStringLiteral("UTM Zone 37, Northern Hemisphere (WGS 84)"),
                                                       Qt::MatchStartsWith | Qt::MatchRecursive)
                                     : QList<QTreeWidgetItem *>();
             EXPECT_EQ(found.size(), 1);
             if (!found.isEmpty())
                 tree->setCurrentItem(found.front());
             gui::DialogAnswer answer;
             answer.button = QDialog::Accepted;
             return answer;
         });
         // The click returns after the chooser has been answered, so the new system is already set
         // when OK is pressed.
         click(dialog, "orvexButton");
         clickOk(dialog);
     },
     true, true,
     [](const QString &path, const QMap<QString, QByteArray> &) {
         // Zone 37 takes Moscow; St Petersburg and Kazan lie far outside its bounds.
         const handles::OgrSpatialReference wgs84 = gdalEpsg(4326, true);
         const handles::OgrSpatialReference zone37 = gdalEpsg(32637, true);
         const handles::OgrTransformation transform(OCTNewCoordinateTransformation(wgs84.get(), zone37.get()));
         ASSERT_TRUE(transform);
         const GdalPeer gdal(path);
         ASSERT_TRUE(gdal.dataset());
         int north = 0;
         EXPECT_EQ(OSRGetUTMZone(OGR_L_GetSpatialRef(gdal.layer()), &north), 37);
         OGR_L_ResetReading(gdal.layer());
         // Zones are 6 degrees wide: longitude 37.62 falls into zone 37, while 30.31 belongs to
         // zone 36 and 49.1 to zone 39. Those two points must still be stored at their true place
         // and not be cut to the zone's bounds.
         for (const QPointF &point : {QPointF(37.62, 55.75), QPointF(30.31, 59.94), QPointF(49.1, 55.79)}) {
             const handles::OgrFeature feature{OGR_L_GetNextFeature(gdal.layer())};
             ASSERT_TRUE(feature);
             OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
             ASSERT_TRUE(geometry);
             double x = point.x(), y = point.y();
             ASSERT_TRUE(OCTTransform(transform.get(), 1, &x, &y, nullptr));
             EXPECT_NEAR(OGR_G_GetX(geometry, 0), x, 0.01) << point.x();
             EXPECT_NEAR(OGR_G_GetY(geometry, 0), y, 0.01) << point.x();
         }
     }},
    {"cancel after edits", false, nullptr,
     [](TorvelTableSchemaDialog &dialog) {
         // Both a field and the table kind are changed first, so that cancelling has something to
         // throw away.
         click(dialog, "addAttributeButton");
         click(dialog, "nonSpatialTableButton");
         QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
     },
     false, true, unchangedFiles},
    {"OK without any change", false, nullptr, [](TorvelTableSchemaDialog &dialog) { clickOk(dialog); }, false, true,
     unchangedFiles},
    {"unsaved edits refuse the change", false, [](dp::TransactionalTable &table) { table.deleteFeature(1); },
     [](TorvelTableSchemaDialog &dialog) { clickOk(dialog); }, false, false, unchangedFiles},
};

// Runs each case on its own copy of a table, so no case sees the files of another. The order is
// fixed: record the files, open the table, run the dialog, close the table, then check the files.
TEST(TableSchemaChangeCasesTest, Cases)
{
    Gui gui;
    gui::DataObjectSpecDialogRegistry registry;
    registry.registerExtension(new gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>(&registry));
    for (const FlowCase &c : FlowCases) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        const QString path = c.aspatialFixture ? copyAspatialTable(dir) : writeCsvTable(dir);
        const QMap<QString, QByteArray> before = snapshot(dir);
        bool shown = false;
        DialogScript script([&](TorvelTableSchemaDialog &dialog) {
            // Recorded apart from the result, because a refused change and a cancelled dialog both
            // return false.
            shown = true;
            c.script(dialog);
        });
        {
            // The scope closes the table before the case's check reads the files again.
            OpenedTab opened = openTab(path);
            ASSERT_TRUE(opened.table);
            auto table = std::make_shared<dp::TransactionalTable>(opened.table);
            if (c.before)
                c.before(*table);
            gui::TableSchemaDialogInvoker invoker(&gui, nullptr, {table}, table);
            EXPECT_EQ(invoker.changeTableSchema(registry), c.changed);
            EXPECT_EQ(shown, c.dialogShown);
            if (c.before) {
                // The edits stay, and the user is told why.
                EXPECT_TRUE(table->hasChanges());
                // Exactly one message is expected, so the refusal is neither silent nor repeated.
                ASSERT_EQ(script.messages.size(), 1);
                EXPECT_TRUE(script.messages.front().contains(QStringLiteral("несохранённые"))) << script.messages.front().toStdString();
            } else {
                EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join('\n').toStdString();
            }
            // The unsaved deletion is dropped before the table goes away, because the check that
            // follows expects the files untouched.
            table->discardChanges();
        }
        c.check(path, before);
    }
}

// A data source for a missing file offers one TAB request; the dialog edits
// it, and the source creates the table from it.
TEST(NewTableTest, DialogMakesTheSchemaOfANewTable)
{
    shippedFactory();
    Gui gui;
    gui::DataObjectSpecDialogRegistry registry;
    registry.registerExtension(new gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>(&registry));
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "OK" : "cancel");
        const QString dir = newScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("fresh.tab"));
        // The source keeps a plain pointer to the provider. Being static, the provider outlives
        // each source made in the loop.
        static TabDataProvider provider;
        auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadWrite), &provider);
        const auto options = source->dataObjectCreationOptions();
        // The file does not exist yet, and still the source must say which kinds of table it could
        // create there.
        ASSERT_TRUE(options && options->size() == 1);
        auto *offered = dynamic_cast<TabSchemaSpec *>(options->front().get());
        ASSERT_TRUE(offered);
        // The dialog works on a copy, so the source's own offer stays as it was. Held by a
        // unique_ptr, the copy can later be handed over to the source.
        auto spec = std::make_unique<TabSchemaSpec>(*offered);
        DialogScript script([&](TorvelTableSchemaDialog &dialog) {
            // Two fields are added in a row to see the second get a different name. The new field
            // becomes the current one, so the integer type goes to the second, while the first
            // keeps the default text type.
            click(dialog, "addAttributeButton");
            click(dialog, "addAttributeButton");
            setFieldType(dialog, QMetaType::Int, 0, 0);
            click(dialog, "spatialTableButton");
            child<gui::OrvexButton>(dialog, "orvexButton")
                ->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
                    QStringLiteral("CoordSys Earth Projection 1, 104")));
            QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")
                                  ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        const bool goOn = registry.showModal(*spec, {&gui, nullptr, nullptr});
        EXPECT_EQ(goOn, accept);
        if (goOn) {
            // The request is moved into the source here and must not be used afterwards.
            EXPECT_TRUE(source->createDataObject(std::move(spec)));
        }
        source.reset();
        if (!accept) {
            // Cancelling must leave the folder empty: neither asking for the options nor showing
            // the dialog may create a file.
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
            continue;
        }
        EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("fresh.map"))));
        const GdalRead read = readWithGdal(path);
        // The first field shows the dialog's default of 254 characters. The second shows the
        // number that was added to keep the names apart.
        const std::vector<GdalField> expected = {{QStringLiteral("Новый_Элемент"), OFTString, 254, 0},
                                                 {QStringLiteral("Новый_Элемент1"), OFTInteger, 0, 0}};
        EXPECT_EQ(read.fields, expected);
        // GDAL reads an empty TAB table (an empty ID file) as one without
        // geometry, its own too: the system is checked through our reading.
        OpenedTab created = openTab(path);
        ASSERT_TRUE(created.table);
        EXPECT_TRUE(created.table->isSpatial());
        ASSERT_TRUE(created.table->coordSystem());
        // The systems are compared by meaning, against one built afresh from the clause that the
        // script used.
        EXPECT_TRUE(geometry::Geometry::orvexEqual(created.table->coordSystem(),
                                                   cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
                                                       QStringLiteral("CoordSys Earth Projection 1, 104"))));
        EXPECT_EQ(script.messages, QStringList());
    }
}

} // namespace

// A table whose data lies in a DBF file keeps dates only: the dialog shows
// the driver's message for a time field and keeps OK from closing.
TEST(TableSchemaChangeCasesTest, TimeFieldOfADbfTableIsShownAsAnError)
{
    const QString dir = newScratchDir();
    // All four files are copied because the table has graphics besides its DBF data.
    for (const char *suffix : {"tab", "dbf", "map", "id"}) {
        const QString name = QStringLiteral("tab_with_dbf_with_delete_column.") + QLatin1String(suffix);
        ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("tab/") + name), QDir(dir).filePath(name)));
        QFile(QDir(dir).filePath(name)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString path = QDir(dir).filePath(QStringLiteral("tab_with_dbf_with_delete_column.tab"));
    Gui gui;
    gui::DataObjectSpecDialogRegistry registry;
    registry.registerExtension(new gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>(&registry));

    const struct {
        int type;
        const char *typeLabel;
    } timeTypes[] = {{QMetaType::QTime, "time"}, {QMetaType::QDateTime, "date and time"}};
    for (const auto &timeType : timeTypes) {
        SCOPED_TRACE(timeType.typeLabel);
        // Taken again for each type, although a cancelled dialog should leave the second pass with
        // the same files as the first.
        const QMap<QString, QByteArray> before = snapshot(dir);
        QString shown;
        int resultAfterOk = -1;
        QString mended = QStringLiteral("unset");
        DialogScript script([&](TorvelTableSchemaDialog &dialog) {
            selectField(dialog, "str");
            setFieldType(dialog, timeType.type, 0, 0);
            // Read before OK is pressed: the message has to appear as soon as the type is chosen.
            shown = child<QLabel>(dialog, "labelErrors")->text();
            clickOk(dialog);
            resultAfterOk = dialog.result();
            // Back to a date: the message goes, and the user cancels.
            setFieldType(dialog, QMetaType::QDate, 0, 0);
            // An empty text shows that the check ran again after the type was changed back. The
            // starting value "unset" rules out that the label was simply not read.
            mended = child<QLabel>(dialog, "labelErrors")->text();
            QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        {
            OpenedTab opened = openTab(path);
            ASSERT_TRUE(opened.table);
            auto table = std::make_shared<dp::TransactionalTable>(opened.table);
            gui::TableSchemaDialogInvoker invoker(&gui, nullptr, {table}, table);
            EXPECT_FALSE(invoker.changeTableSchema(registry));
        }
        EXPECT_EQ(shown, QStringLiteral("Поле 'str': файл DBF не хранит время, допустимы только даты"));
        EXPECT_EQ(resultAfterOk, int(QDialog::Rejected));
        EXPECT_EQ(mended, QString());
        EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join('\n').toStdString();
        // Neither the refused OK nor the cancel may touch the files on disk.
        EXPECT_EQ(snapshot(dir), before);
    }
}
