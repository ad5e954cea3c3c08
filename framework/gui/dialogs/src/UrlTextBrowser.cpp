/*
 * Shows a web or help page in a window of its own, opening external links outside the browser
 * widget.
 */
#include "norvia/gui/UrlTextBrowser.h"

#include <QCoreApplication>

namespace norvia::gui {

UrlTextBrowser::UrlTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenExternalLinks(true);
}

UrlTextBrowser *UrlTextBrowser::showWidget(const QString &title, const QUrl &url, QWidget *parent)
{
    auto *browser = new UrlTextBrowser(parent);
    browser->setWindowFlag(Qt::Window);
    // The widget deletes itself when closed, so the returned pointer must not be used after that.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    browser->setSource(url);
    browser->resize(640, 480);
    browser->show();
    return browser;
}

} // namespace norvia::gui
