/*
 * Runs the life of one document: a pattern in m_model, its file in m_file and the flag m_modified.
 * Operations that replace the document ask about changes first, obtain the new pattern next, and
 * touch the state only once that has succeeded. The file is set before setModified, because
 * setModified rebuilds the title from it. The editor page works on the pattern through a plain
 * pointer, so setCurrentPattern and the destructor keep that pointer from outliving the pattern.
 */
#include "MainWindow.h"

#include "EditorResources.h"
#include "ui_MainWindow.h"

#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/style/TorvelStrokePattern.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    registerEditorResources();
    m_ui->setupUi(this);
    // Starts with an empty untitled document; m_modified is still false here, so no question is
    // asked.
    on_actionNew_triggered();
    updateTitle();
    connect(m_ui->patternFolderView, &PatternFolderViewWidget::changePageRequested, this,
            &MainWindow::goToPatternEditor);
    connect(m_ui->patternFolderView, &PatternFolderViewWidget::addPatternRequested, this,
            &MainWindow::addPatternFromFile);
    connect(m_ui->patternFolderView, &PatternFolderViewWidget::selectionChanged, this,
            &MainWindow::showStatusMessage);
    connect(m_ui->patternWidget, &TorvelStrokePatternWidget::changePageRequested, this,
            &MainWindow::goToPatternFolderView);
    connect(m_ui->patternFolderView, &PatternFolderViewWidget::openPatternRequested, this,
            &MainWindow::openPatternFromFile);
    // Exit closes the window as a close request does, asking about changes first.
    connect(m_ui->actionExit, &QAction::triggered, this, &QWidget::close);
}

// m_model is destroyed with the members, while the child widgets live on until the QWidget base
// destructor, so the page would be left with a freed pattern.
MainWindow::~MainWindow()
{
    // The page holds a plain pointer to the document's pattern.
    m_ui->patternWidget->setPattern(nullptr);
}

void MainWindow::updateTitle()
{
    // Both values go in by one arg call, so a "%1" within a path is not taken for a placeholder.
    // The modified file /tmp/a gives "Редактор стилей линий - /tmp/a*".
    QString title = QStringLiteral("%0 - %1").arg(tr("Редактор стилей линий"), m_file ? m_file->fileName : tr("Новый"));
    if (m_modified)
        title += QLatin1Char('*');
    setWindowTitle(title);
}

void MainWindow::setModified(bool modified)
{
    m_modified = modified;
    updateTitle();
}

bool MainWindow::askToSaveChanges()
{
    const norvia::gui::BaseMsg question(tr("Изменения не были сохранены."), tr("Сохранить изменения?"),
                                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                        QMessageBox::Warning);
    switch (norvia::gui::messageDlg(question, this)) {
    case QMessageBox::Save:
        // A cancelled or failed save keeps the changes: the operation stops.
        return saveDocument();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// One filter per format in the order of fileFormats(), which formatOfFilter relies on. A
// description "Pens" with suffix "abc" gives "Pens (*.abc)".
QStringList MainWindow::fileFilters()
{
    QStringList filters;
    for (const FileFormat &format : EditModel::fileFormats())
        filters << QStringLiteral("%0 (*.%1)").arg(format.description, format.suffix);
    return filters;
}

int MainWindow::formatOfFilter(const QString &filter)
{
    const QList<FileFormat> formats = EditModel::fileFormats();
    const QStringList filters = fileFilters();
    const int at = filters.indexOf(filter);
    // An unlisted or empty filter falls back to 0, the id also used for files that come without a
    // chosen filter.
    return at < 0 ? 0 : formats.at(at).id;
}

std::optional<FileDefinition> MainWindow::chooseOpenFile()
{
    QString selectedFilter;
    const QString name =
        norvia::gui::getOpenFileName(this, QString(), QString(), fileFilters().join(QStringLiteral(";;")),
                                     &selectedFilter);
    if (name.isEmpty())
        return std::nullopt;
    return FileDefinition{formatOfFilter(selectedFilter), name};
}

std::optional<FileDefinition> MainWindow::chooseSaveFile()
{
    QString selectedFilter;
    QString name = norvia::gui::getSaveFileName(this, tr("Сохранить файл"), QString(),
                                                fileFilters().join(QStringLiteral(";;")), &selectedFilter);
    if (name.isEmpty())
        return std::nullopt;
    const int format = formatOfFilter(selectedFilter);
    for (const FileFormat &known : EditModel::fileFormats()) {
        const QString extension = QLatin1Char('.') + known.suffix;
        // Only the chosen format's suffix is added, and only to a name that lacks it: "road"
        // becomes "road.abc" for suffix "abc". The name of an existing file stays as it is, so
        // that file itself can be the target.
        if (known.id == format && !name.endsWith(extension) && !QFileInfo::exists(name))
            name += extension;
    }
    return FileDefinition{format, name};
}

void MainWindow::setCurrentPattern(std::unique_ptr<norvia::TorvelStrokePattern> pattern)
{
    // The page lets go of the old pattern before the document frees it.
    m_ui->patternWidget->setPattern(pattern.get());
    // get() above has to come before this move, which leaves pattern empty.
    m_model.setPattern(std::move(pattern));
}

std::unique_ptr<norvia::TorvelStrokePattern> MainWindow::readFile(const FileDefinition &file)
{
    // A load error ends here as a message and a null result, so callers can give up with the open
    // document untouched.
    try {
        return EditModel::load(file);
    } catch (const std::exception &) {
        const QStringList causes = norvia::ErrorTracer::traceFatalError();
        const norvia::gui::ErrorMsg error(tr("Ошибка чтения файла"),
                                          tr("Файл %1 не прочитан: %2").arg(file.fileName, causes.join(QStringLiteral("; "))));
        norvia::gui::messageDlg(error, this);
        return nullptr;
    }
}

bool MainWindow::saveTo(const FileDefinition &file)
{
    QString reason;
    // The document holds a pattern from the constructor on and only gets non-null ones later, so
    // it can be dereferenced.
    if (!EditModel::save(file, *m_model.pattern(), &reason)) {
        const norvia::gui::WarningMsg warning(tr("Файл не сохранён"),
                                              tr("Не удалось сохранить файл %1: %2").arg(file.fileName, reason));
        norvia::gui::messageDlg(warning, this);
        return false;
    }
    // Reached only after a successful write: a failed one leaves the file, the flag and the title
    // alone.
    m_file = file;
    setModified(false);
    return true;
}

bool MainWindow::saveDocument()
{
    if (m_file)
        return saveTo(*m_file);
    const auto chosen = chooseSaveFile();
    return chosen && saveTo(*chosen);
}

void MainWindow::on_actionNew_triggered()
{
    if (m_modified && !askToSaveChanges())
        return;
    setCurrentPattern(std::make_unique<norvia::TorvelStrokePattern>());
    m_file.reset();
    // Cleared after the pattern is set, so a change reported while the page takes it does not
    // leave the document modified.
    setModified(false);
    goToPatternEditor();
}

void MainWindow::on_actionOpen_triggered()
{
    if (m_modified && !askToSaveChanges())
        return;
    // Discard drops nothing by itself: if the file choice is then cancelled, the edits and the
    // flag remain.
    const auto chosen = chooseOpenFile();
    if (!chosen)
        return;
    auto read = readFile(*chosen);
    if (!read)
        return;
    m_file = chosen;
    setCurrentPattern(std::move(read));
    setModified(false);
}

void MainWindow::openPatternFromFile(QString fileName)
{
    if (m_modified && !askToSaveChanges())
        return;
    const FileDefinition file{0, fileName};
    auto read = readFile(file);
    if (!read)
        return;
    m_file = file;
    setCurrentPattern(std::move(read));
    setModified(false);
    goToPatternEditor();
}

void MainWindow::on_actionAdd_triggered()
{
    if (const auto chosen = chooseOpenFile())
        addPatternFromFile(chosen->fileName);
}

// No question about changes: the added parts join the present pattern, so nothing is given up.
void MainWindow::addPatternFromFile(QString fileName)
{
    const auto read = readFile(FileDefinition{0, fileName});
    if (!read)
        return;
    // An untitled document takes the added file as its own and keeps its
    // flag: clean when it held nothing, modified when it held unsaved edits.
    if (m_file) {
        setModified(true);
    } else {
        setFileDefinitionForFile(fileName);
        updateTitle();
    }
    m_ui->patternWidget->appendSubPatterns(*read);
    goToPatternEditor();
}

void MainWindow::on_actionSave_triggered()
{
    saveDocument();
}

void MainWindow::on_actionSaveAs_triggered()
{
    if (const auto chosen = chooseSaveFile())
        saveTo(*chosen);
}

// setupUi connects this slot and the on_action ones by their names, so renaming one breaks its
// connection.
void MainWindow::on_patternWidget_patternChanged()
{
    setModified(true);
}

void MainWindow::setFileDefinitionForFile(QString fileName)
{
    m_file = FileDefinition{0, fileName};
}

void MainWindow::goToPatternEditor()
{
    m_ui->stackedWidget->setCurrentIndex(0);
    statusBar()->clearMessage();
}

void MainWindow::goToPatternFolderView()
{
    m_ui->patternFolderView->refresh();
    m_ui->stackedWidget->setCurrentIndex(1);
}

void MainWindow::showStatusMessage(QString msg)
{
    // Shown without a timeout: it stays until another message replaces it or goToPatternEditor
    // clears it.
    statusBar()->showMessage(msg);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Back))
        goToPatternFolderView();
    else if (event->matches(QKeySequence::Forward))
        goToPatternEditor();
    else
        QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, also when the user chose to save and the save
    // failed.
    if (m_modified && !askToSaveChanges())
        event->ignore();
    else
        event->accept();
}
