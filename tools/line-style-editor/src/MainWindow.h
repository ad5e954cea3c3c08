#pragma once
// The editor's main window: the document (one composite pen pattern and
// its file), the File menu, the title, the unsaved-changes prompt, and the
// two pages: the pattern editor (0) and the pen folder view (1).
//
// States: untitled or titled (a file definition is held), clean or
// modified. The title is "<program> - <path or Новый>" with "*" appended
// while modified. Nothing that gives up changes runs before the user
// agreed, and a document counts as clean only once it is really saved.

#include "EditModel.h"

#include <QMainWindow>

#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool isModified() const { return m_modified; }
    const std::optional<FileDefinition> &fileDefinition() const { return m_file; }
    norvia::TorvelStrokePattern *pattern() const { return m_model.pattern(); }

private slots:
    void on_actionNew_triggered();
    void on_actionSave_triggered();
    void on_actionOpen_triggered();
    void on_actionSaveAs_triggered();
    void on_patternWidget_patternChanged();
    void on_actionAdd_triggered();
    void goToPatternEditor();
    void goToPatternFolderView();
    void addPatternFromFile(QString fileName);
    void openPatternFromFile(QString fileName);
    void showStatusMessage(QString msg);
    void setFileDefinitionForFile(QString fileName);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTitle();
    void setModified(bool modified);
    // True when the pending operation may go on: changes saved or discarded.
    bool askToSaveChanges();
    std::optional<FileDefinition> chooseOpenFile();
    std::optional<FileDefinition> chooseSaveFile();
    // The document takes the pattern over; the editor page shows it.
    void setCurrentPattern(std::unique_ptr<norvia::TorvelStrokePattern> pattern);
    // Writes the document to the file, which then becomes the document's;
    // false (after a warning naming the file) when that failed.
    bool saveTo(const FileDefinition &file);
    // Saves, asking for a file when untitled; true only when the document was written.
    bool saveDocument();
    // The pattern of a file; null (after a message for a damaged file) when it does not read.
    std::unique_ptr<norvia::TorvelStrokePattern> readFile(const FileDefinition &file);
    static QStringList fileFilters();
    static int formatOfFilter(const QString &filter);

    std::unique_ptr<Ui::MainWindow> m_ui;
    bool m_modified = false;
    EditModel m_model;
    std::optional<FileDefinition> m_file;
};
