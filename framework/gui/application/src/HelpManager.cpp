#include <norvia/gui/HelpManager.h>

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

namespace norvia::gui {

namespace {

// Hands F1 on a widget to the help manager.
class HelpKeyFilter : public QObject
{
public:
    HelpKeyFilter(HelpManager *manager, const QString &key, QObject *parent)
        : QObject(parent), m_manager(manager), m_key(key)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 && m_manager) {
            m_manager->showHelp(m_key);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<HelpManager> m_manager;
    QString m_key;
};

} // namespace

HelpManager::HelpManager(const QString &helpDir, QObject *parent) : QObject(parent), m_dir(helpDir) {}

HelpManager::~HelpManager() = default;

void HelpManager::enableFor(QWidget *widget, const QString &key)
{
    if (!widget)
        return;
    m_keys.insert(widget, key);
    connect(widget, &QObject::destroyed, this, [this, widget] { m_keys.remove(widget); });
    widget->installEventFilter(new HelpKeyFilter(this, key, widget));
}

QString HelpManager::keyOf(const QWidget *widget) const
{
    return m_keys.value(widget);
}

QString HelpManager::pageFor(const QString &key) const
{
    const QDir dir(m_dir);
    const QString page = dir.filePath(key + QStringLiteral(".html"));
    return QFileInfo::exists(page) ? page : dir.filePath(QStringLiteral("index.html"));
}

void HelpManager::showHelp(const QString &key)
{
    const QString page = pageFor(key);
    emit helpRequested(key, page);
    if (QFileInfo::exists(page))
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void HelpManager::closeHelpWindow()
{
    if (m_window)
        m_window->close();
}

HelpManager *HelpManagerFactory::create(const QString &dataDir, const QString &language, Gui &)
{
    return new HelpManager(QDir(dataDir).filePath(QStringLiteral("help/") + language));
}

} // namespace norvia::gui
