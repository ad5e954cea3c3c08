#pragma once
// The open dialog over the file categories of the providers: the preferred
// provider's categories come first, then the others, then every file. The
// directory of the last choice is kept for the caller to store.

#include <norvia/dp/DataProvider.h>

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvia::gui {

class FileSelector
{
public:
    FileSelector(dp::FileProviderOrganizer organizer, QWidget *parent, QString startDir);

    void setPreferredProviderId(const QString &id) { m_preferred = id; }
    // The filters of the dialog, in the order shown.
    QStringList filters(bool groupByProvider) const;
    // The chosen files; none when cancelled.
    QList<QFileInfo> selectFiles(bool groupByProvider);
    // The directory of the last chosen file (the start directory before a choice).
    QString lastPath() const { return m_lastPath; }

private:
    dp::FileProviderOrganizer m_organizer;
    QPointer<QWidget> m_parent;
    QString m_lastPath;
    QString m_preferred;
};

} // namespace norvia::gui
