#pragma once
// The open dialog over the file categories of the providers: the preferred
// provider's categories come first, then the others, then every file. The
// directory of the last choice is kept for the caller to store; the chosen
// filter is kept in the settings (52) while they say so (26).

#include <norvia/dp/DataProvider.h>

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvia {
class TypedSettings;
}

namespace norvia::gui {

class FileSelector
{
public:
    FileSelector(dp::FileProviderOrganizer organizer, TypedSettings *settings, QWidget *parent, QString startDir);

    void setPreferredProviderId(const QString &id) { m_preferred = id; }
    // The filters of the dialog, in the order shown.
    QStringList filters(bool groupByProvider) const;
    // The chosen files; none when cancelled.
    QList<QFileInfo> selectFiles(bool groupByProvider);
    // The directory of the last chosen file (the start directory before a choice).
    QString lastPath() const { return m_lastPath; }

private:
    dp::FileProviderOrganizer m_organizer;
    TypedSettings *m_settings;
    QPointer<QWidget> m_parent;
    QString m_lastPath;
    QString m_preferred;
};

} // namespace norvia::gui
