/*
 * Drives the table schema dialog through loading, editing, undo, the spatial choice and
 * validation, using plain widgets made in code. A test loads a schema with setSchemaImpl, acts on
 * the widgets or calls the edit methods, and reads the outcome back with schema(). That result
 * also gives each attribute's index in the loaded schema, with -1 for one that was added. The
 * tests depend on widget signals reaching the dialog, so changing a button, a combo box or a model
 * item from code counts as an edit.
 */
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/gui/TableSchemaDialogImpl.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/AttributeDefinition.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// The dialog with a form made in code, as a storage's own dialog makes it.
class SchemaDialog : public gui::TableSchemaDialogImpl
{
public:
    // Fills the whole set of widgets first, then hands it over with setWidgets, and only then runs
    // init. The widgets are children of the dialog, so Qt deletes them with it, and w keeps the
    // pointers for the tests to use.
    SchemaDialog()
        : gui::TableSchemaDialogImpl(nullptr, nullptr)
    {
        w.redoButton = new QPushButton(this);
        w.undoButton = new QPushButton(this);
        w.upButton = new QPushButton(this);
        w.downButton = new QPushButton(this);
        w.addButton = new QPushButton(this);
        w.removeButton = new QPushButton(this);
        w.spatialGroup = new QButtonGroup(this);
        w.orvexButton = new gui::OrvexButton(this);
        w.buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        w.typeCombo = new QComboBox(this);
        w.lengthSpinBox = new gui::Int32SpinBox(this);
        w.precisionSpinBox = new gui::Int32SpinBox(this);
        w.spatialButton = new QRadioButton(this);
        w.nonSpatialButton = new QRadioButton(this);
        // In one exclusive group, checking either button unchecks the other, so a test changes the
        // choice with a single setChecked(true).
        w.spatialGroup->addButton(w.spatialButton);
        w.spatialGroup->addButton(w.nonSpatialButton);
        // The form starts as spatial, so loading a schema without geometry has to switch it over.
        w.spatialButton->setChecked(true);
        w.schemaView = new QTableView(this);
        w.fieldGroup = new QGroupBox(this);
        w.errorLabel = new QLabel(this);
        setWidgets(w);
        init();
    }

    Widgets w;
    int geometryMade = 0;
    using gui::TableSchemaDialogImpl::hasModified;
    using gui::TableSchemaDialogImpl::isEditingEnabled;

protected:
    dp::AttributeDefinitionPtr makeGeometryAttribute() const override
    {
        // The overridden method is const, hence the cast; it is valid because the dialogs in these
        // tests are not const objects. The call is then passed on, so counting does not change the
        // result.
        ++const_cast<SchemaDialog *>(this)->geometryMade;
        return gui::TableSchemaDialogImpl::makeGeometryAttribute();
    }
};

dp::AttributeDefinitionPtr field(const QString &name, QMetaType::Type type, int length = 20, int precision = 0)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, type, length, precision));
}

// Gives name at index 0 and height at index 1. The geometry attribute, when asked for, comes last
// at index 2 and carries a coordinate system with a description that can be recognised after
// loading.
dp::TableSchema sample(bool withGeometry)
{
    dp::AttributeList list{field("name", QMetaType::QString, 30), field("height", QMetaType::Double, 10, 2)};
    if (withGeometry) {
        auto geometry = new dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"));
        auto system = std::make_shared<cs::CoordSystem>();
        system->setDescription(QStringLiteral("Долгота / Широта"));
        geometry->setCoordSystem(system);
        list.append(dp::AttributeDefinitionPtr(geometry));
    }
    return dp::TableSchema(list);
}

QStringList names(const dp::TableSchema &schema)
{
    return schema.names();
}

} // namespace

TEST(TableSchemaDialog, LoadsFieldsGeometryAndItsCoordinateSystem)
{
    SchemaDialog dialog;
    dialog.setSchemaImpl(sample(true), true);
    // Two rows for three attributes: the geometry is not listed as a field but shown through the
    // spatial choice.
    ASSERT_EQ(dialog.schemaModel()->rowCount(), 2);
    EXPECT_EQ(dialog.schemaModel()->item(1, 0)->text(), QStringLiteral("height"));
    EXPECT_TRUE(dialog.isSpatial());
    ASSERT_TRUE(dialog.coordSystem());
    EXPECT_EQ(dialog.coordSystem()->description(), QStringLiteral("Долгота / Широта"));
    // Loading sets widgets and model items too, and that must not count as a change by the user.
    EXPECT_FALSE(dialog.hasModified());
    EXPECT_TRUE(dialog.isEditingEnabled()) << "editing is allowed until told otherwise";

    const dp::ModifiedTableSchema unchanged = dialog.schema();
    EXPECT_EQ(names(unchanged), (QStringList{"name", "height", "object"}));
    EXPECT_EQ(unchanged.indexesInSource(), (QVector<int>{0, 1, 2}));
    // Points to an attribute reached through unchanged, which is why the schema is kept in a local
    // variable and not used as a temporary.
    const auto *height = dynamic_cast<const dp::SimpleAttributeDefinition *>(&unchanged.attribute(1));
    ASSERT_TRUE(height);
    EXPECT_EQ(height->length(), 10);
    EXPECT_EQ(height->precision(), 2);
    EXPECT_EQ(dialog.geometryMade, 0) << "the loaded geometry attribute is kept";
}

TEST(TableSchemaDialog, EditsAreUndoneAndRedoneInOrder)
{
    SchemaDialog dialog;
    dialog.setSchemaImpl(sample(false), true);
    EXPECT_FALSE(dialog.isSpatial());
    dialog.w.schemaView->selectRow(1);
    dialog.addField();
    EXPECT_TRUE(dialog.hasModified());
    EXPECT_EQ(names(dialog.schema()), (QStringList{"name", "height", "Поле1"}));
    // The two loaded fields keep their places 0 and 1 in the source; the added one has no source
    // and gets -1.
    EXPECT_EQ(dialog.schema().indexesInSource(), (QVector<int>{0, 1, -1}));

    dialog.moveFieldUp(); // the new field is selected
    dialog.moveFieldUp();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"Поле1", "name", "height"}));
    dialog.moveFieldUp(); // already first: nothing
    EXPECT_EQ(names(dialog.schema()), (QStringList{"Поле1", "name", "height"}));

    // The move refused at the top left no undo step, so this takes back the second real move and
    // the new field goes from place 0 to 1. The next two calls take back the first move and the
    // adding itself.
    dialog.undo();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"name", "Поле1", "height"}));
    dialog.undo();
    dialog.undo();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"name", "height"}));
    EXPECT_FALSE(dialog.canUndo());
    EXPECT_FALSE(dialog.w.undoButton->isEnabled());
    dialog.redo();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"name", "height", "Поле1"}));
    // Three steps were undone and one redone, so the two moves are still waiting.
    EXPECT_TRUE(dialog.canRedo());

    // A new edit drops the steps that could be redone.
    dialog.w.schemaView->selectRow(0);
    dialog.removeField();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"height", "Поле1"}));
    EXPECT_FALSE(dialog.canRedo());

    // A name typed in place is one undo step.
    dialog.schemaModel()->item(0, 0)->setText(QStringLiteral("alt"));
    EXPECT_EQ(names(dialog.schema()), (QStringList{"alt", "Поле1"}));
    dialog.undo();
    EXPECT_EQ(names(dialog.schema()), (QStringList{"height", "Поле1"}));
}

TEST(TableSchemaDialog, GeometryFollowsTheSpatialChoice)
{
    SchemaDialog dialog;
    dialog.setSchemaImpl(sample(false), true);
    EXPECT_FALSE(dialog.w.orvexButton->isEnabled());
    // Checking the button from code must act like a click: it marks the schema as modified and
    // enables the coordinate system button.
    dialog.w.spatialButton->setChecked(true);
    EXPECT_TRUE(dialog.hasModified());
    EXPECT_TRUE(dialog.w.orvexButton->isEnabled());
    const dp::ModifiedTableSchema spatial = dialog.schema();
    // Only a lower bound, so the dialog is free to ask for the attribute more than once.
    EXPECT_GT(dialog.geometryMade, 0);
    // Two fields plus two attributes that come with the spatial choice, geometry and then
    // rendition. Neither was in the loaded schema, so both have -1 as source index.
    ASSERT_EQ(spatial.count(), 4);
    EXPECT_TRUE(dynamic_cast<const dp::GeometryAttributeDefinition *>(&spatial.attribute(2)));
    EXPECT_TRUE(dynamic_cast<const dp::RenditionAttributeDefinition *>(&spatial.attribute(3)));
    EXPECT_EQ(spatial.indexesInSource(), (QVector<int>{0, 1, -1, -1}));

    // The spatial choice is an undo step like a field edit, and undoing it takes both extra
    // attributes away again.
    dialog.undo();
    EXPECT_FALSE(dialog.isSpatial());
    EXPECT_EQ(dialog.schema().count(), 2);

    SchemaDialog loaded;
    // The other direction: turning the choice off drops a geometry attribute that was loaded with
    // the schema.
    loaded.setSchemaImpl(sample(true), true);
    loaded.w.nonSpatialButton->setChecked(true);
    EXPECT_EQ(names(loaded.schema()), (QStringList{"name", "height"}));
}

TEST(TableSchemaDialog, TypeAndSizeEditorsFollowTheDriverLimits)
{
    SchemaDialog dialog;
    dialog.setSchemaImpl(sample(false), true);
    // Selecting a row fills the editors from that field, here the length 30 given in sample. Later
    // changes in the editors go to the selected field.
    dialog.w.schemaView->selectRow(0);
    EXPECT_EQ(dialog.w.lengthSpinBox->value(), 30);
    EXPECT_EQ(dialog.w.typeCombo->currentData().toInt(), int(QMetaType::QString));

    dialog.w.lengthSpinBox->setValue(500); // the box keeps to the driver's maximum
    const dp::ModifiedTableSchema longer = dialog.schema();
    const auto *name = dynamic_cast<const dp::SimpleAttributeDefinition *>(&longer.attribute(0));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->length(), 254);

    // Looked up by its data and not by position, so the order of the types in the combo box does
    // not matter.
    dialog.w.typeCombo->setCurrentIndex(dialog.w.typeCombo->findData(int(QMetaType::Int)));
    const dp::ModifiedTableSchema retyped = dialog.schema();
    const auto *changed = dynamic_cast<const dp::SimpleAttributeDefinition *>(&retyped.attribute(0));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->type(), int(QMetaType::Int));
    EXPECT_EQ(dialog.schemaModel()->item(0, 1)->text(), QStringLiteral("Целое"));
}

TEST(TableSchemaDialog, ErrorsShowAndEditingCanBeSwitchedOff)
{
    SchemaDialog dialog;
    dialog.setSchemaImpl(sample(false), true);
    EXPECT_TRUE(dialog.validateSchema());
    EXPECT_TRUE(dialog.w.errorLabel->text().isEmpty());
    // Differs from the first field only in case, which is enough to count as a duplicate. The
    // error text has to name the field.
    dialog.schemaModel()->item(1, 0)->setText(QStringLiteral("NAME"));
    EXPECT_FALSE(dialog.validateSchema());
    EXPECT_TRUE(dialog.w.errorLabel->text().contains(QStringLiteral("NAME"))) << dialog.w.errorLabel->text().toStdString();

    dialog.enableEditing(false, QStringLiteral("test"));
    EXPECT_FALSE(dialog.isEditingEnabled());
    EXPECT_FALSE(dialog.w.addButton->isEnabled());
    EXPECT_FALSE(dialog.w.spatialButton->isEnabled());
    EXPECT_EQ(dialog.w.schemaView->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Called directly, past the disabled button: the method itself must refuse, and the row count
    // stays at 2.
    dialog.addField();
    EXPECT_EQ(dialog.schemaModel()->rowCount(), 2);
    dialog.enableEditing(true, QStringLiteral("test"));
    EXPECT_TRUE(dialog.w.addButton->isEnabled());
}
