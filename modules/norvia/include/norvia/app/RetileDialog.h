#pragma once
// The dialog that turns a large raster into a tile pyramid: output kind,
// tile size and file, the build's progress and its cancelling.
//
// States: idle (controls enabled) -> running once an output file is chosen
// (Start and tile size disabled; closing and Escape refused, only the
// Close button's question can stop it) -> accepted (built) or rejected
// (cancelled: the output is removed). A failed build removes its output
// and returns to idle. The output is never the source itself.

#include <norvia/app/RetileGpkg.h>

#include <QDialog>
#include <QFileInfo>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace norvia {

class RetileDialog : public QDialog
{
    Q_OBJECT
public:
    RetileDialog(const QFileInfo &source, QWidget *parent = nullptr);
    ~RetileDialog() override;

    QFileInfo resultFile() const { return m_builder->resultFile(); }
    // False when the result has no georeference and needs registration.
    bool openResultDirectly() const { return m_builder->isGeoreferenced(); }
    bool isRunning() const { return m_running; }
    void setControlsEnabled(bool enabled);

public slots:
    void onStart();
    void onClose();
    void progress(const QString &message, int curr, int total);
    // Escape comes here without a close event.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setLogVisible(bool visible);
    // The output file and the side files GDAL may have begun beside it.
    void removeOutput(const QStringList &keep) const;
    QStringList outputFiles() const;

    QFileInfo m_source;
    std::unique_ptr<RetileGpkg> m_builder;
    bool m_running = false;

    QComboBox *m_tileSize;
    QComboBox *m_format;
    QLabel *m_levelsLabel;
    QComboBox *m_levels;
    QLabel *m_progressLabel;
    QProgressBar *m_progressBar;
    QPushButton *m_log;
    QPushButton *m_start;
    QPushButton *m_close;
    QTextEdit *m_text;
};

} // namespace norvia
