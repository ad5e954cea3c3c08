/*
 * Finds the help page for a widget and shows it in one text browser that is reused while it
 * exists. enableFor ties a key to a widget and installs a filter there, so F1 leads to showHelp;
 * showHelpForFocus gets there by climbing from the focused widget to the nearest one with a key.
 * showHelp asks pageFor for a file and, when there is none on disk, lets indexHtml build a page
 * from the action manager's actions.
 */
#include <norvia/gui/HelpManager.h>

#include <norvia/gui/ActionManager.h>

#include <QAction>
#include <QApplication>
#include <QTextBrowser>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include <algorithm>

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
        // A key press that a child ignores travels up to its parents, so the filter also catches
        // F1 pressed in an inner widget. Returning true ends that journey; otherwise a parent with
        // its own key would show its page too.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 && m_manager) {
            m_manager->showHelp(m_key);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The filter lives as long as the widget, which may outlast the manager. Then this pointer is
    // null and F1 passes through.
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
    // Without this the map would keep a dangling address, and a new widget created at the same
    // address would inherit the old key.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_keys.remove(widget); });
    // The widget owns the filter. Qt runs the filter installed last first, so after a second call
    // for one widget the newer key answers F1.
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
    // Key "plot" gives plot.html in the help directory if that file exists, else index.html. The
    // index itself is not checked here, so showHelp has to test the result again.
    return QFileInfo::exists(page) ? page : dir.filePath(QStringLiteral("index.html"));
}

QString HelpManager::keyFor(const QWidget *widget) const
{
    // The nearest widget with an entry wins, starting with the widget itself. A null widget skips
    // the loop and gives an empty key.
    for (const QWidget *each = widget; each; each = each->parentWidget())
        if (const auto key = m_keys.constFind(each); key != m_keys.cend())
            return key.value();
    return QString();
}

void HelpManager::setActionManager(ActionManager *actions)
{
    m_actions = actions;
}

QString HelpManager::indexHtml(const QString &missingKey) const
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body><h1>%1</h1>")
                       .arg(tr("Справка").toHtmlEscaped());
    if (!missingKey.isEmpty())
        html += QStringLiteral("<p><i>%1</i></p>")
                    .arg(tr("Страницы справки для «%1» нет; ниже - список команд программы.").arg(missingKey).toHtmlEscaped());
    QList<QAction *> actions = m_actions ? m_actions->actions() : QList<QAction *>();
    // Separators and actions without text would make blank rows. Without an action manager the
    // list is empty and the table has just its header.
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [](const QAction *action) { return action->text().isEmpty() || action->isSeparator(); }),
                  actions.end());
    // Drops the mnemonic mark, so "&Open" is sorted and shown as "Open".
    const auto plain = [](const QAction *action) { return QString(action->text()).remove(QLatin1Char('&')); };
    std::sort(actions.begin(), actions.end(), [&plain](const QAction *a, const QAction *b) {
        return QString::localeAwareCompare(plain(a), plain(b)) < 0;
    });
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>%1</th><th>%2</th><th>%3</th></tr>")
                .arg(tr("Команда").toHtmlEscaped(), tr("Описание").toHtmlEscaped(), tr("Клавиши").toHtmlEscaped());
    for (const QAction *action : qAsConst(actions)) {
        QStringList keys;
        for (const QKeySequence &key : action->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        // Without a tooltip of its own an action answers with one made from its text; "Open" would
        // then stand in two columns, so the cell stays empty.
        const QString tip = action->toolTip() == plain(action) ? QString() : action->toolTip();
        // Escaping comes before the line breaks are put in, or the br tags would be escaped as
        // well. The arg call with three values fills them in one pass, so a "%2" inside an
        // action's text is left alone.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(plain(action).toHtmlEscaped(), tip.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")),
                         keys.join(QStringLiteral(", ")).toHtmlEscaped());
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

void HelpManager::showHelp(const QString &key)
{
    const QString page = pageFor(key);
    emit helpRequested(key, page);
    auto *browser = qobject_cast<QTextBrowser *>(m_window.data());
    if (!browser) {
        browser = new QTextBrowser;
        browser->setObjectName(QStringLiteral("helpWindow"));
        // Closing destroys the browser, so the next request has to build another.
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setOpenExternalLinks(true);
        browser->resize(720, 560);
        m_window = browser;
    }
    browser->setWindowTitle(tr("Справка"));
    // Lets relative links and images in the pages resolve against the help directory.
    browser->setSearchPaths({m_dir});
    const bool own = QFileInfo::exists(page) && QFileInfo(page).fileName() != QLatin1String("index.html");
    if (QFileInfo::exists(page)) {
        browser->setSource(QUrl::fromLocalFile(page));
        if (!own && !key.isEmpty()) {
            // A shipped index still says that the key has no page.
            browser->setHtml(QStringLiteral("<p><i>%1</i></p>")
                                 .arg(tr("Страницы справки для «%1» нет.").arg(key).toHtmlEscaped())
                             + browser->toHtml());
        }
    } else {
        // Not even an index is on disk, so the page is generated; an empty key leaves out the note
        // about the missing page.
        browser->setHtml(indexHtml(key));
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
}

void HelpManager::showHelpForFocus()
{
    // Both calls may answer null, for example when the application is in the background; keyFor
    // then gives an empty key and the index is shown.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        focused = QApplication::activeWindow();
    showHelp(keyFor(focused));
}

void HelpManager::closeHelpWindow()
{
    if (m_window)
        m_window->close();
}

HelpManager *HelpManagerFactory::create(const QString &dataDir, const QString &language, Gui &)
{
    // For "/data" and "ru" the directory is "/data/help/ru". The manager has no parent, so its
    // lifetime is up to the caller.
    return new HelpManager(QDir(dataDir).filePath(QStringLiteral("help/") + language));
}

} // namespace norvia::gui
