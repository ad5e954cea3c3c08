#pragma once
// A window showing one page (HTML or text) of a local or resource URL.

#include <QTextBrowser>
#include <QUrl>

namespace norvia::gui {

class UrlTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit UrlTextBrowser(QWidget *parent = nullptr);

    // Shows the page in a new window deleted on close, titled title, or the
    // application's name when that is empty.
    static UrlTextBrowser *showWidget(const QString &title, const QUrl &url, QWidget *parent);
};

} // namespace norvia::gui
