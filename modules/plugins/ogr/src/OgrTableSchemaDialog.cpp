/*
 * Builds the modal dialog in which a user edits the fields of an OGR table, and runs it for a
 * schema request. The constructor creates the widgets and hands them to the generic dialog it
 * derives from, which does the editing. showModal gives that dialog the driver and schema of the
 * request and writes a schema back only when the user accepted with changes, so a cancelled edit
 * leaves the request as it was.
 */
#include <norvia/ogr/OgrTableSchemaDialog.h>

#include <norvia/ogr/OgrTableSchemaDriver.h>

#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/gui/TableSchemaDialogInvoker.h>
#include <norvia/gui/WidgetStatePreserve.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace norvia {

OgrTableSchemaDialog::OgrTableSchemaDialog(QWidget *parent, gui::TableSchemaDialogInvoker *invoker)
    : gui::TableSchemaDialogImpl(parent, invoker)
{
    setWindowTitle(tr("Редактирование структуры таблицы"));
    Widgets w;
    w.schemaView = new QTableView(this);
    w.schemaView->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the list for the buttons, as elsewhere in the dialog.
    w.schemaView->setTabKeyNavigation(false);
    w.addButton = new QPushButton(tr("Добавить поле"), this);
    w.removeButton = new QPushButton(tr("Удалить поле"), this);
    w.upButton = new QPushButton(tr("Переместить выше"), this);
    w.downButton = new QPushButton(tr("Переместить ниже"), this);
    w.undoButton = new QPushButton(tr("Отменить"), this);
    w.redoButton = new QPushButton(tr("Повторить"), this);
    w.fieldGroup = new QGroupBox(tr("Описание поля"), this);
    // The three editors are children of the group box, so hiding or disabling the group acts on
    // them too.
    w.typeCombo = new QComboBox(w.fieldGroup);
    w.lengthSpinBox = new gui::Int32SpinBox(w.fieldGroup);
    w.precisionSpinBox = new gui::Int32SpinBox(w.fieldGroup);
    w.errorLabel = new QLabel(this);
    w.errorLabel->setWordWrap(true);
    w.buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button box only emits signals; OK goes through this class's accept(), which may refuse
    // to close.
    connect(w.buttonBox, &QDialogButtonBox::accepted, this, &OgrTableSchemaDialog::accept);
    connect(w.buttonBox, &QDialogButtonBox::rejected, this, &OgrTableSchemaDialog::reject);
    // The generic dialog reads the choice from these; they stay hidden on the table's geometry.
    w.spatialGroup = new QButtonGroup(this);
    w.spatialButton = new QRadioButton(this);
    w.nonSpatialButton = new QRadioButton(this);
    w.orvexButton = new gui::OrvexButton(this);
    w.spatialGroup->addButton(w.spatialButton);
    w.spatialGroup->addButton(w.nonSpatialButton);
    // These three are in no layout, yet a child widget appears together with its dialog unless it
    // is hidden explicitly. The casts give the list a single element type.
    for (QWidget *hidden : {static_cast<QWidget *>(w.spatialButton), static_cast<QWidget *>(w.nonSpatialButton),
                            static_cast<QWidget *>(w.orvexButton)})
        hidden->hide();

    auto *fields = new QFormLayout(w.fieldGroup);
    fields->addRow(tr("Тип"), w.typeCombo);
    fields->addRow(tr("Длина"), w.lengthSpinBox);
    fields->addRow(tr("Точность после запятой"), w.precisionSpinBox);
    auto *buttons = new QVBoxLayout;
    for (QAbstractButton *button : {w.addButton, w.removeButton, w.upButton, w.downButton, w.undoButton, w.redoButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(w.schemaView, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(w.fieldGroup);
    layout->addWidget(w.errorLabel);
    layout->addWidget(w.buttonBox);

    resize(620, 480);
    // The struct ends with the constructor, but the widgets it points to belong to their Qt
    // parents and live as long as the dialog.
    setWidgets(w);
    init();
    new gui::WidgetStatePreserve(this, QStringLiteral("TableSchemaOgr"));
}

OgrTableSchemaDialog::~OgrTableSchemaDialog() = default;

// The base accept() is reached only when checkReady() holds, so OK on an unfinished schema leaves
// exec() in showModal running.
void OgrTableSchemaDialog::accept()
{
    // The error line says what is wrong; closing would drop the edits.
    if (!checkReady())
        return;
    gui::TableSchemaDialogImpl::accept();
}

// True means that the request now holds an edited schema. A request of another type, a null gui, a
// cancelled dialog and an OK without changes all give false.
bool OgrTableSpecDialogModel::showModal(utils::HandlerAcceptor &request, Gui *gui, QWidget *parent,
                                        gui::TableSchemaDialogInvoker *invoker) const
{
    auto *spec = dynamic_cast<OgrSchemaSpec *>(&request);
    if (!spec || !gui)
        return false;
    OgrTableSchemaDialog dialog(parent, invoker);
    dialog.setTableSchemaDriver(spec->driver());
    dialog.setSchemaImpl(spec->schema(), true);
    if (dialog.exec() != QDialog::Accepted || !dialog.hasModified())
        return false;
    // The dialog is a local, so its schema has to be handed over before returning.
    spec->setSchema(dialog.schema());
    return true;
}

} // namespace norvia
