#pragma once
// "Список подключений к тайловым сервисам": opens, adds, edits and deletes
// the connections of a TmsItemModel. Closed (Close or the window's close
// control) after a change, it rebuilds the tile-service menu of its parent.

#include <QDialog>

#include <memory>

class QModelIndex;

namespace norvia {

class Core;
class TmsItemModel;

class TmsSourcesDialog : public QDialog
{
    Q_OBJECT
public:
    TmsSourcesDialog(TmsItemModel *model, Core *core, QWidget *parent = nullptr);
    ~TmsSourcesDialog() override;

    // The TAB file chosen by "Открыть".
    QString selectedFile() const { return m_selectedFile; }

public slots:
    void tableRowEdit(const QModelIndex &index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateButtons();
    void openSelected();
    void deleteSelected();
    void addNew();
    void selectRow(int row);
    // Shows the failed write; true when the connection was stored.
    bool store(const std::function<void()> &write);

    struct Ui;
    std::unique_ptr<Ui> ui;
    TmsItemModel *m_model;
    Core *m_core;
    QString m_selectedFile;
    bool m_changed = false;
};

} // namespace norvia
