/*
 * Lists the numbered pen files of a folder and turns clicks, keys and menu choices into signals
 * that carry file paths. updateModel is the one way in: it stores the path in the location field,
 * which folder() and refresh() read back, loads the files into m_manager and m_files, then
 * rebuilds the list from the manager. A listed style is traced back to its file by its pattern
 * number, so both containers must be filled together. The on_<object>_<signal> slots are connected
 * by name in setupUi, so renaming a slot or a control silently breaks the link.
 */
#include "PatternFolderViewWidget.h"

#include "ui_PatternFolderViewWidget.h"

#include <norvia/gui/FileDialogs.h>
#include <norvia/stylemodels/PatternStyleModels.h>
#include <norvia/style/TorvelLineStyle.h>

#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>

PatternFolderViewWidget::PatternFolderViewWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PatternFolderViewWidget>())
{
    m_ui->setupUi(this);
    m_model = new norvia::TorvelLineStyleModel(this);
    m_model->setPixmapSize(QSize(70, 40));
    m_ui->listView->setModel(m_model);

    m_menu = new QMenu(this);
    auto *open = new QAction(tr("Открыть выбранный стиль"), this);
    connect(open, &QAction::triggered, this, &PatternFolderViewWidget::onOpenPatternActionTriggered);
    auto *add = new QAction(tr("Добавить выбранный стиль"), this);
    connect(add, &QAction::triggered, this, &PatternFolderViewWidget::onAddPatternActionTriggered);
    m_menu->addAction(open);
    m_menu->addAction(add);

    // Without this policy the view does not emit customContextMenuRequested, and the menu would
    // not open.
    m_ui->listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Has to follow setModel, which gives the view a new selection model.
    connect(m_ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PatternFolderViewWidget::onSelectionChanged);
}

PatternFolderViewWidget::~PatternFolderViewWidget() = default;

QString PatternFolderViewWidget::folder() const
{
    return m_ui->patternsLocation->text();
}

void PatternFolderViewWidget::refresh()
{
    updateModel(folder());
}

void PatternFolderViewWidget::updateModel(QString path)
{
    m_ui->patternsLocation->setText(path);
    loadFolder(path);
    fillModel();
}

void PatternFolderViewWidget::loadFolder(const QString &path)
{
    // Cleared before the empty-path check, so an empty path also empties the list.
    m_manager.clear();
    m_files.clear();
    // No folder chosen yet: nothing to list (not the working directory).
    if (path.isEmpty())
        return;
    // The whole name, so that backups ("pen_5.trtp.bak") stay out, and each
    // number keeps the file it came from (pen_5.trtp is not pen_005.trtp).
    static const QRegularExpression penFile(QStringLiteral("^pen_(\\d+)\\.trtp$"));
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = penFile.match(name);
        // toInt() gives 0 on overflow, so a number too large for int is skipped just like
        // pen_0.trtp.
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number <= 0)
            continue;
        const QString file = dir.filePath(name);
        // pen_005.trtp and pen_5.trtp both give 5. The path is recorded only if loading changed
        // the manager's entry, so a later file that leaves the entry as it was does not take over
        // the earlier file's path.
        const auto before = m_manager.pattern(number);
        m_manager.loadFile(file, number);
        if (m_manager.pattern(number) != before)
            m_files.insert(number, file);
    }
}

void PatternFolderViewWidget::fillModel()
{
    m_model->clear();
    m_model->appendRows(norvia::TorvelLineStyleModelExtension::patternStyles(m_manager));
}

QString PatternFolderViewWidget::patternFileName(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    const auto *style = dynamic_cast<const norvia::TorvelLineStyle *>(m_model->styleAtIndex(index).get());
    if (!style)
        return QString();
    // value() answers an empty string for a number without a recorded file; the open and add
    // handlers then stay silent.
    return m_files.value(style->pattern().number());
}

void PatternFolderViewWidget::on_toolButton_clicked()
{
    const QString chosen = norvia::gui::getExistingDirectory(this, tr("Выберите папку со стилями"), folder(),
                                                             QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        updateModel(chosen);
}

void PatternFolderViewWidget::on_nextPageButton_clicked()
{
    emit changePageRequested();
}

void PatternFolderViewWidget::on_listView_customContextMenuRequested(QPoint pos)
{
    // The position is in viewport coordinates, hence the mapping through the viewport; a click
    // beside the items opens no menu.
    if (m_ui->listView->indexAt(pos).isValid())
        m_menu->popup(m_ui->listView->viewport()->mapToGlobal(pos));
}

void PatternFolderViewWidget::onOpenPatternActionTriggered()
{
    const QModelIndexList selected = m_ui->listView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QString file = patternFileName(selected.first());
    if (!file.isEmpty())
        emit openPatternRequested(file);
}

void PatternFolderViewWidget::onAddPatternActionTriggered()
{
    // Adds every selected pen through the activation handler, whereas opening takes only the
    // first.
    for (const QModelIndex &index : m_ui->listView->selectionModel()->selectedIndexes())
        on_listView_activated(index);
}

void PatternFolderViewWidget::onSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    const QModelIndexList selected = m_ui->listView->selectionModel()->selectedIndexes();
    // Clearing the selection emits nothing, so listeners keep the last file they were told about.
    if (!selected.isEmpty())
        emit selectionChanged(patternFileName(selected.first()));
}

void PatternFolderViewWidget::on_listView_activated(const QModelIndex &index)
{
    const QString file = patternFileName(index);
    if (!file.isEmpty())
        emit addPatternRequested(file);
}

void PatternFolderViewWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Forward))
        emit changePageRequested();
    else
        QWidget::keyPressEvent(event);
}
