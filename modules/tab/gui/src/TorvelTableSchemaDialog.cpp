/*
 * Adapts the general table schema dialog to the TAB format by giving it the format's driver, its
 * own form and its kinds of geometry and rendition attributes. The base class does the editing on
 * the widgets it is handed in the constructor. Two flags steer closing: checkReady() records in
 * m_checked that a validation took place and in m_ready how it ended, setSchema() resets both, and
 * accept() and hasModified() rely on them.
 */
#include <norvia/tabgui/TorvelTableSchemaDialog.h>

#include "ui_TorvelTableSchemaDialog.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/theme/DefaultDelegate.h>

#include <QStandardItemModel>

namespace norvia {

namespace {

// Translation context for the texts of this dialog, also passed to the base class by
// enableEditing().
const char *const Context = "TorvelTableSchemaDialog";

} // namespace

TorvelTableSchemaDialog::TorvelTableSchemaDialog(QWidget *parent, gui::TableSchemaDialogInvoker *invoker)
    : gui::TableSchemaDialogImpl(parent, invoker)
    , m_ui(std::make_unique<Ui::TorvelTableSchemaDialog>())
{
    gui::TableSchemaDialogImpl::setTableSchemaDriver(&TabSchemaDriver::instance());
    m_ui->setupUi(this);
    Widgets widgets;
    widgets.redoButton = m_ui->redoButton;
    widgets.undoButton = m_ui->undoButton;
    widgets.upButton = m_ui->upButton;
    widgets.downButton = m_ui->downButton;
    widgets.addButton = m_ui->addAttributeButton;
    widgets.removeButton = m_ui->removeAttributeButton;
    widgets.spatialGroup = m_ui->spatialGroup;
    widgets.orvexButton = m_ui->orvexButton;
    widgets.buttonBox = m_ui->buttonBox;
    widgets.typeCombo = m_ui->typeCombobox;
    widgets.lengthSpinBox = m_ui->lengthSpinBox;
    widgets.precisionSpinBox = m_ui->precisionSpinBox;
    widgets.spatialButton = m_ui->spatialTableButton;
    widgets.nonSpatialButton = m_ui->nonSpatialTableButton;
    widgets.schemaView = m_ui->tableSchemaView;
    widgets.fieldGroup = m_ui->groupBox;
    widgets.errorLabel = m_ui->labelErrors;
    // The base class gets its driver and the form's widgets before init() runs, so the form has to
    // be set up by then.
    setWidgets(widgets);
    init();
    // A view does not take ownership of its delegate, so the dialog is passed as the parent.
    m_ui->tableSchemaView->setItemDelegateForColumn(0, new theme::DefaultDelegate(this));
    new gui::WidgetStatePreserve(this, QStringLiteral("TableSchemaTorvel"));
}

TorvelTableSchemaDialog::~TorvelTableSchemaDialog() = default;

void TorvelTableSchemaDialog::setSchema(const dp::TableSchema &schema)
{
    // Cleared before the load, so that a check made while the schema is being loaded keeps its
    // result.
    m_ready = false;
    m_checked = false;
    setSchemaImpl(schema, true);
    // Applies the current editing state again, now to the new schema.
    enableEditing(isEditingEnabled(), QLatin1String(Context));
}

void TorvelTableSchemaDialog::setEditingEnabled(bool enabled)
{
    enableEditing(enabled, QLatin1String(Context));
}

bool TorvelTableSchemaDialog::isEditingEnabled() const
{
    return gui::TableSchemaDialogImpl::isEditingEnabled();
}

bool TorvelTableSchemaDialog::checkReady()
{
    m_ready = validateSchema();
    m_checked = true;
    return m_ready;
}

QString TorvelTableSchemaDialog::generateItemName() const
{
    // Finds the first free name by counting up. With the base name and the base name plus 1 taken,
    // the result is the base name plus 2; if only the one with 1 is taken, the plain base name is
    // returned. An empty table gives no hits and so the plain name as well.
    const QString base = QCoreApplication::translate(Context, "Новый_Элемент");
    const QStandardItemModel *model = schemaModel();
    // Every hit, and in the same letter case: other names must not block a candidate.
    const QModelIndexList items = model->match(model->index(0, NameColumn), Qt::DisplayRole, base, -1,
                                               Qt::MatchStartsWith | Qt::MatchCaseSensitive);
    QString candidate = base;
    for (int counter = 0;;) {
        const bool taken = std::any_of(items.begin(), items.end(),
                                       [&](const QModelIndex &item) { return item.data().toString() == candidate; });
        if (!taken)
            return candidate;
        candidate = base + QString::number(++counter);
    }
}

bool TorvelTableSchemaDialog::hasModified() const
{
    // Reports the outcome of the last validation, not a comparison of schemas; it stays false
    // until checkReady() has succeeded.
    return m_ready;
}

dp::AttributeDefinitionPtr TorvelTableSchemaDialog::makeGeometryAttribute() const
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    // Without a factory or a current coordinate system the attribute is made with a null one.
    // Otherwise it gets a clone, so it does not share the factory's object.
    const cs::CoordSystemPtr current = factory ? factory->currentCoordSystem() : nullptr;
    return dp::AttributeDefinitionPtr(
        new TabGeometryAttributeDefinition(QStringLiteral("object"), current ? current->clone() : nullptr));
}

dp::AttributeDefinitionPtr TorvelTableSchemaDialog::makeRenditionAttribute() const
{
    return dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition());
}

void TorvelTableSchemaDialog::accept()
{
    // Closing on a failed check would drop the user's edits without a word;
    // the error line already says what is wrong.
    if (m_checked && !checkReady())
        return;
    gui::TableSchemaDialogImpl::accept();
}

} // namespace norvia
