/*
 * Wraps the file dialogs so that an installed answerer can stand in for the user. Each get
 * function first sends its request through askFiles() and opens a QFileDialog through runDialog()
 * only when nobody answers. Both ways return paths and, where a filter pointer is given, start
 * from its value and write the choice back. A cancelled dialog gives an empty list, which the
 * single-name functions turn into an empty string. Two helpers check stored paths.
 */
#include <norvia/gui/FileDialogs.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>

#include <QDir>
#include <QIcon>
#include <QFileInfo>

namespace norvia::gui {

namespace {

// nullopt means nobody answered and a real dialog is due; an empty list is an answer too and
// counts as a cancel.
std::optional<QStringList> askFiles(DialogRequest::Kind kind, const QString &caption, const QString &dir,
                                    const QString &filter, QString *selectedFilter = nullptr)
{
    DialogRequest request;
    request.kind = kind;
    request.title = caption;
    request.directory = dir;
    // The filter string is cut at the separators: 'A (*.a);;B (*.b)' gives the two items 'A (*.a)'
    // and 'B (*.b)'.
    request.items = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (selectedFilter)
        request.selectedFilter = *selectedFilter;
    if (const auto answer = askDialogAnswerer(request)) {
        // An answer without a filter leaves the caller's value as it was.
        if (selectedFilter && !answer->filter.isEmpty())
            *selectedFilter = answer->filter;
        return answer->paths;
    }
    return std::nullopt;
}

QStringList runDialog(QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QWidget *parent,
                      const QString &caption, const QString &dir, const QString &filter, QString *selectedFilter,
                      QFileDialog::Options options, const QString &icon = QString())
{
    QFileDialog dialog(parent ? parent : globalDialogParent(), caption, dir, filter);
    if (!icon.isEmpty())
        dialog.setWindowIcon(QIcon(icon));
    // setOptions() replaces the whole set, so decorateFileDialog() has to come after it; the other
    // way round the flag it sets would be lost.
    dialog.setOptions(options);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    decorateFileDialog(dialog);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Written only after acceptance, so a cancel leaves the caller's filter alone.
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    // value(0) gives an empty string for an empty list, where first() would be invalid.
    if (auto files = askFiles(DialogRequest::OpenFile, caption, dir, filter, selectedFilter))
        return files->value(0);
    return runDialog(QFileDialog::ExistingFile, QFileDialog::AcceptOpen, parent, caption, dir, filter,
                     selectedFilter, options)
        .value(0);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                             QString *selectedFilter, QFileDialog::Options options)
{
    if (auto files = askFiles(DialogRequest::OpenFiles, caption, dir, filter, selectedFilter))
        return *files;
    return runDialog(QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, parent, caption, dir, filter,
                     selectedFilter, options);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    if (auto files = askFiles(DialogRequest::SaveFile, caption, dir, filter, selectedFilter))
        return files->value(0);
    return runDialog(QFileDialog::AnyFile, QFileDialog::AcceptSave, parent, caption, dir, filter, selectedFilter,
                     options)
        .value(0);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options, const QString &icon)
{
    if (auto files = askFiles(DialogRequest::SaveFile, caption, dir, filter, selectedFilter))
        return files->value(0);
    return runDialog(QFileDialog::AnyFile, QFileDialog::AcceptSave, parent, caption, dir, filter, selectedFilter,
                     options, icon)
        .value(0);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                             QFileDialog::Options options)
{
    if (auto chosen = askFiles(DialogRequest::Directory, caption, dir, QString()))
        return chosen->value(0);
    return runDialog(QFileDialog::Directory, QFileDialog::AcceptOpen, parent, caption, dir, QString(), nullptr, options)
        .value(0);
}

QString checkDirExistsProgressWithDefault(const QString &path)
{
    // A relative path means nothing without the directory it was stored with.
    if (path.isEmpty() || QFileInfo(path).isRelative())
        return QDir::homePath();
    // Climbs to the nearest directory that exists: if only '/data' is there, '/data/a/b' goes to
    // '/data/a' and then to '/data'. A root is its own parent, which ends the loop and gives the
    // home directory instead.
    QString candidate = QDir::cleanPath(path);
    while (!QFileInfo(candidate).isDir()) {
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            return QDir::homePath();
        candidate = parent;
    }
    return candidate;
}

bool checkFilenameExistsProgress(const QString &path)
{
    const QFileInfo info(path);
    // A directory fails isFile(), so only a readable file passes.
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

void decorateFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

} // namespace norvia::gui
