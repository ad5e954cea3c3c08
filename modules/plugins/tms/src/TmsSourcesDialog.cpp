/*
 * Shows the saved tile service connections and lets the user open, add, edit or delete them. The
 * table is a view of the TmsItemModel passed in; selection changes and model resets run through
 * updateButtons, which decides what the buttons allow. Adding and editing repeat an editor until
 * the user cancels or store succeeds. store and deleteSelected set m_changed, on which closeEvent
 * rebuilds the parent's menu, while opening leaves a path in m_selectedFile and accepts the
 * dialog.
 */
#include <norvia/tms/TmsSourcesDialog.h>

#include <norvia/tms/TmsItemEditDialog.h>
#include <norvia/tms/TmsItemModel.h>
#include <norvia/tms/TmsMenuExtension.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/InWidgetMessageStyle.h>
#include <norvia/gui/MessageBox.h>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace norvia {

// Holds plain pointers to widgets that the dialog owns through Qt's parent tree, so destroying
// this struct frees none of them.
struct TmsSourcesDialog::Ui
{
    QFrame *warningFrame;
    QLabel *label;
    QTableView *tableView;
    QPushButton *btnOpen;
    QPushButton *btnAdd;
    QPushButton *btnEdit;
    QPushButton *btnDelete;
    QDialogButtonBox *buttonBox;

    void setup(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("TmsSourcesDialog"));
        dialog->resize(800, 480);
        dialog->setWindowTitle(TmsSourcesDialog::tr("Список подключений к тайловым сервисам"));
        warningFrame = new QFrame(dialog);
        warningFrame->setObjectName(QStringLiteral("warningFrame"));
        warningFrame->setFrameShape(QFrame::StyledPanel);
        warningFrame->setFrameShadow(QFrame::Raised);
        label = new QLabel(
            TmsSourcesDialog::tr("Открытые тайловые сервисы полностью сохраняются в рабочих наборах, включая возможные ключи."),
            warningFrame);
        label->setObjectName(QStringLiteral("label"));
        label->setWordWrap(true);
        (new QVBoxLayout(warningFrame))->addWidget(label);

        tableView = new QTableView(dialog);
        tableView->setObjectName(QStringLiteral("tableView"));
        tableView->setSelectionMode(QAbstractItemView::SingleSelection);
        tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        tableView->horizontalHeader()->setMinimumSectionSize(0);
        tableView->horizontalHeader()->setStretchLastSection(true);
        tableView->verticalHeader()->hide();

        const auto button = [dialog](const QString &text, const char *name, bool enabled) {
            auto *b = new QPushButton(text, dialog);
            b->setObjectName(QLatin1String(name));
            b->setEnabled(enabled);
            return b;
        };
        btnOpen = button(TmsSourcesDialog::tr("Открыть"), "btnOpen", false);
        btnAdd = button(TmsSourcesDialog::tr("Добавить"), "btnAdd", true);
        btnEdit = button(TmsSourcesDialog::tr("Правка"), "btnEdit", true);
        btnDelete = button(TmsSourcesDialog::tr("Удалить"), "btnDelete", false);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));

        auto *buttons = new QVBoxLayout;
        for (QPushButton *b : {btnOpen, btnAdd, btnEdit, btnDelete})
            buttons->addWidget(b);
        buttons->addStretch();
        auto *middle = new QHBoxLayout;
        middle->addWidget(tableView);
        middle->addLayout(buttons);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(warningFrame);
        layout->addLayout(middle);
        layout->addWidget(buttonBox);
    }
};

TmsSourcesDialog::TmsSourcesDialog(TmsItemModel *model, Core *core, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui>()), m_model(model), m_core(core)
{
    ui->setup(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    theme::applyThemeStyleForInWidgetMessageBox(ui->warningFrame);
    // setModel creates the selection model, so the connection to selectionModel() below has to
    // come after it; a later setModel call would need that connection made anew.
    ui->tableView->setModel(model);
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TmsSourcesDialog::updateButtons);
    // A reset drops the selection without a selectionChanged signal, so the buttons would keep
    // their old state without this connection.
    connect(model, &QAbstractItemModel::modelReset, this, &TmsSourcesDialog::updateButtons);
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableView->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btnOpen, &QPushButton::clicked, this, &TmsSourcesDialog::openSelected);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TmsSourcesDialog::deleteSelected);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TmsSourcesDialog::addNew);
    connect(ui->btnEdit, &QPushButton::clicked, this,
            [this] { tableRowEdit(ui->tableView->currentIndex()); });
    connect(ui->tableView, &QTableView::doubleClicked, this, &TmsSourcesDialog::tableRowEdit);
    // Any button of the box closes, with the close event that rebuilds the menu.
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &QWidget::close);
    {
        // The read lock is held over the lookup and the use of the pointer; releasing it between
        // the two would let a writer change the services meanwhile.
        const QReadLocker locker(&serviceLocator.lock());
        if (auto *help = serviceLocator.get<gui::HelpManager>())
            help->enableFor(this, QStringLiteral("TmsSourceDialog"));
    }
    if (model->rowCount() > 0)
        selectRow(0);
}

// Defaulted here, where Ui is a complete type, because the unique_ptr has to be able to delete it.
TmsSourcesDialog::~TmsSourcesDialog() = default;

// A negative row only clears the selection. The explicit updateButtons call is needed because
// clearing an already empty selection emits no signal. QTableView::selectRow also moves the
// current index, which openSelected and deleteSelected read.
void TmsSourcesDialog::selectRow(int row)
{
    ui->tableView->clearSelection();
    if (row >= 0)
        ui->tableView->selectRow(row);
    updateButtons();
}

// A system connection keeps Open and Edit enabled, since its editor comes up read-only, and only
// Delete is refused. The emptiness test must stay first in that condition, because rows.first()
// needs at least one row.
void TmsSourcesDialog::updateButtons()
{
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    ui->btnOpen->setEnabled(!rows.isEmpty());
    ui->btnEdit->setEnabled(!rows.isEmpty());
    ui->btnDelete->setEnabled(!rows.isEmpty() && !m_model->isSystem(rows.first().row()));
}

void TmsSourcesDialog::openSelected()
{
    m_selectedFile = m_model->filePathAt(ui->tableView->currentIndex().row());
    accept();
}

void TmsSourcesDialog::deleteSelected()
{
    gui::QuestionMsg question(tr("Подключения к TMS"), tr("Удалить выбранные строки?"));
    question.setDefaultButton(QMessageBox::Yes);
    if (gui::messageDlg(question, this) != QMessageBox::Yes)
        return;
    if (!m_model->removeRows(ui->tableView->currentIndex().row(), 1))
        return;
    m_changed = true;
    // With two rows and the first one deleted, the former second row is selected; with none left,
    // -1 clears the selection.
    selectRow(m_model->rowCount() > 0 ? 0 : -1);
}

namespace {

void nameTaken(QWidget *parent)
{
    gui::ErrorMsg message(TmsSourcesDialog::tr("Подключение к тайловому сервису"),
                          TmsSourcesDialog::tr("Подключение с таким названием уже существует."));
    message.setDetailedText(TmsSourcesDialog::tr("Укажите другое название."));
    gui::messageDlg(message, parent);
}

} // namespace

// Runs one change of the model and turns a std::exception into a message box. m_changed is set
// only once write has returned, and the result tells the caller whether to leave its editing loop.
// The text of what() is read as UTF-8.
bool TmsSourcesDialog::store(const std::function<void()> &write)
{
    try {
        write();
        m_changed = true;
        return true;
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(tr("Подключение к тайловому сервису"), QString::fromUtf8(error.what())), this);
    }
    return false;
}

void TmsSourcesDialog::addNew()
{
    TmsItemEditDialog editor(this);
    editor.setWindowTitle(tr("Добавить подключение"));
    while (gui::execDialog(editor) == QDialog::Accepted) {
        const dp::JsonDefinition definition = editor.definition();
        if (!m_model->isNameUnique(definition)) {
            nameTaken(this);
            continue;
        }
        // A write that fails keeps the editor open with the entries.
        if (store([&] { m_model->addConnection(definition); })) {
            selectRow(m_model->rowOfName(definition));
            return;
        }
    }
}

void TmsSourcesDialog::tableRowEdit(const QModelIndex &index)
{
    // The Edit button passes the table's current index, which can exist without a selection and is
    // invalid for an empty table.
    if (ui->tableView->selectionModel()->selectedRows().isEmpty() || !index.isValid())
        return;
    const dp::JsonDefinition before = m_model->definitionAt(index);
    const QString name = dp::JsonController::object(before);
    TmsItemEditDialog editor(before, this);
    editor.setReadOnly(m_model->isSystem(index.row()));
    while (gui::execDialog(editor) == QDialog::Accepted) {
        const dp::JsonDefinition definition = editor.definition();
        // The edited entry already holds its own name, so uniqueness is tested only on a rename:
        // changing just the address of A passes, while renaming A to an existing B is refused.
        if (dp::JsonController::object(definition) != name && !m_model->isNameUnique(definition)) {
            nameTaken(this);
            continue;
        }
        const int row = index.row();
        // A double click may come from another column, so the index is built anew at column 0 of
        // the same row.
        if (store([&] { m_model->replaceConnection(m_model->index(row, 0), definition); })) {
            selectRow(m_model->rowOfName(definition));
            return;
        }
    }
}

void TmsSourcesDialog::closeEvent(QCloseEvent *event)
{
    // The base class handles the event first. findChild yields null when no QMenu of that name
    // exists below the parent, and then nothing is rebuilt.
    QDialog::closeEvent(event);
    auto *parent = parentWidget();
    if (!m_changed || !parent)
        return;
    if (auto *menu = parent->findChild<QMenu *>(QStringLiteral("TmsDataProviderMenu")))
        TmsDataObjectOpenerExtension::rebuildMenu(menu, m_core, parent);
}

} // namespace norvia
