#pragma once
// Turns an SXF exchange file into a kit map: the user confirms the input,
// its classifier, the output map and an optional TAB file; the import runs
// on the GUI thread while the kit reports its progress to this window, and
// Cancel asks the kit to stop. One import at a time in the process.

#include <QDialog>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class SxfImportDialog;
}

namespace norvia {
class PanoramaInterface;
}

namespace norvia::gui {

// A kit message as the window receives it (nativeEvent's type "kitlite").
struct KitWindowMessage
{
    std::uint32_t message = 0;
    std::intptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

class SxfImportDialog : public QDialog
{
    Q_OBJECT
public:
    // `kitMap` is the map being opened; the import is its class's.
    SxfImportDialog(const QFileInfo &file, PanoramaInterface *kitMap, QWidget *parent = nullptr);
    ~SxfImportDialog() override;

    QString resultFileName() const { return m_resultFileName; }
    QString tabFileName() const { return m_tabFileName; }
    bool tabCreated() const { return m_tabCreated; }

    void setInputFile(const QString &name);
    QString getRscCandidate(const QFileInfo &file) const;
    // Lists what is wrong as the OK button's tooltip; OK is enabled when nothing is and no import runs.
    bool checkIsValid();
    bool setProcessState(bool importing);

public slots:
    void accept() override;
    void reject() override;

private slots:
    void onInputFileDialog();
    void onClassificatorDialog();
    void onOutputFileDialog();
    void onTabFileDialog();
    void onTabFileCheck(bool value);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    static std::intptr_t kitWindowProc(void *context, std::uint32_t message, std::intptr_t wparam,
                                       std::intptr_t lparam);
    static void setProgress(int value);
    static void resetProgress();
    // Yes when the file is new or the user lets it be replaced.
    bool mayOverwrite(const QString &name) const;

    std::unique_ptr<Ui::SxfImportDialog> m_form;
    QString m_resultFileName;
    QString m_tabFileName;
    QString m_expectedExtension = QStringLiteral("map");
    bool m_tabCreated = false;
    bool m_importing = false;
    std::int64_t m_window = 0;
};

} // namespace norvia::gui
