/*
 * Offers the file types of the known providers in an open dialog and returns the chosen files.
 * selectFiles() builds its list from filters() and carries two things over to the next call: the
 * directory of the last file and, if the settings ask for it, the filter used. A cancel changes
 * neither.
 */
#include <norvia/gui/FileSelector.h>

#include <norvia/gui/FileDialogs.h>

#include <norvia/TypedSettings.h>

#include <QDir>
#include <QObject>

namespace norvia::gui {

FileSelector::FileSelector(dp::FileProviderOrganizer organizer, TypedSettings *settings, QWidget *parent,
                           QString startDir)
    : m_organizer(std::move(organizer)), m_settings(settings), m_parent(parent), m_lastPath(std::move(startDir))
{
}

QStringList FileSelector::filters(bool groupByProvider) const
{
    QStringList preferred;
    QStringList others;
    QStringList allPatterns;
    for (const dp::FileCategory &category : m_organizer.categories()) {
        // Filters of the preferred provider go to the front, so one of them is the default.
        const bool first = category.provider() && category.provider()->id() == m_preferred;
        (first ? preferred : others).append(category.filter());
        for (const QString &suffix : category.suffixes())
            allPatterns.append(QStringLiteral("*.") + suffix);
    }
    // Two formats may share a suffix: csv, txt, csv becomes '*.csv *.txt' in the combined filter.
    allPatterns.removeDuplicates();
    QStringList result = preferred + others;
    result.removeDuplicates();
    if (!groupByProvider && !allPatterns.isEmpty())
        result.append(QObject::tr("Все поддерживаемые (%1)").arg(allPatterns.join(QLatin1Char(' '))));
    result.append(QObject::tr("Все файлы (*)"));
    return result;
}

QList<QFileInfo> FileSelector::selectFiles(bool groupByProvider)
{
    const QStringList offered = filters(groupByProvider);
    const bool keepFilter =
        m_settings && m_settings->value(DefaultSettingsList::UseLastSelectedFilter).toBool();
    QString selected = keepFilter ? m_settings->value(DefaultSettingsList::LastNameFilter).toString() : QString();
    // A stored filter may no longer be offered; the first then replaces it, and there is one, as
    // 'all files' is added in every case.
    if (!offered.contains(selected))
        selected = offered.value(0);
    const QStringList chosen = getOpenFileNames(m_parent, QObject::tr("Открыть"), m_lastPath,
                                                offered.join(QStringLiteral(";;")), &selected);
    if (keepFilter && !chosen.isEmpty() && offered.contains(selected))
        m_settings->setValue(DefaultSettingsList::LastNameFilter, selected);
    QList<QFileInfo> files;
    for (const QString &path : chosen)
        files.append(QFileInfo(path));
    if (!files.isEmpty())
        m_lastPath = files.last().absolutePath();
    return files;
}

} // namespace norvia::gui
