#pragma once
// The pen folder view: the pen files of one folder ("pen_<number>.trtp") as
// a wrapping grid of line samples in number order, from which the user
// opens a pen as the document or adds its sub-patterns to the document.
// Nothing is listed until a folder is chosen.

#include <norvia/style/TorvelPatternManager.h>

#include <QHash>
#include <QItemSelection>
#include <QWidget>

#include <memory>

class QMenu;

namespace norvia {
class TorvelLineStyleModel;
}

namespace Ui {
class PatternFolderViewWidget;
}

class PatternFolderViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PatternFolderViewWidget(QWidget *parent = nullptr);
    ~PatternFolderViewWidget() override;

    // Reads the shown folder again.
    void refresh();
    QString folder() const;
    // The path of the file a listed pen was read from; empty for an invalid index.
    QString patternFileName(const QModelIndex &index) const;

signals:
    void changePageRequested();
    void openPatternRequested(QString patternFileName);
    void addPatternRequested(QString patternFileName);
    void selectionChanged(QString pattern);

public slots:
    void updateModel(QString path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_toolButton_clicked();
    void on_nextPageButton_clicked();
    void on_listView_customContextMenuRequested(QPoint pos);
    void onOpenPatternActionTriggered();
    void onAddPatternActionTriggered();
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_listView_activated(const QModelIndex &index);

private:
    void loadFolder(const QString &path);
    void fillModel();

    std::unique_ptr<Ui::PatternFolderViewWidget> m_ui;
    norvia::TorvelPatternManager m_manager;
    // The file each listed number was read from.
    QHash<int, QString> m_files;
    norvia::TorvelLineStyleModel *m_model;
    QMenu *m_menu;
};
