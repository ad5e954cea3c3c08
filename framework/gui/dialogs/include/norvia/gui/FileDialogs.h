#pragma once
// File dialogs of the framework. They ask the dialog answerer when one is
// set; the chosen path, or empty when cancelled.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace norvia::gui {

QString getOpenFileName(QWidget *parent = nullptr, const QString &caption = QString(), const QString &dir = QString(),
                        const QString &filter = QString(), QString *selectedFilter = nullptr,
                        QFileDialog::Options options = {});
QStringList getOpenFileNames(QWidget *parent = nullptr, const QString &caption = QString(),
                             const QString &dir = QString(), const QString &filter = QString(),
                             QString *selectedFilter = nullptr, QFileDialog::Options options = {});
QString getSaveFileName(QWidget *parent = nullptr, const QString &caption = QString(), const QString &dir = QString(),
                        const QString &filter = QString(), QString *selectedFilter = nullptr,
                        QFileDialog::Options options = {});
// The same with the dialog's window icon (a resource or file path).
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options, const QString &icon);

// The chosen directory, or empty when cancelled.
QString getExistingDirectory(QWidget *parent = nullptr, const QString &caption = QString(),
                             const QString &dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// A usable start directory from a stored one: the path when it is an
// existing directory, the directory of an existing file's path, else the
// nearest existing parent, else the home directory.
QString checkDirExistsProgressWithDefault(const QString &path);
// True when the path names an existing, readable file.
bool checkFilenameExistsProgress(const QString &path);
// The framework's look of its own file dialogs (no native dialog).
void decorateFileDialog(QFileDialog &dialog);

} // namespace norvia::gui
