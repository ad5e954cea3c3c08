#pragma once
// Turns the exception being handled into the messages of its chain.

#include <QStringList>

namespace norvia {

class ErrorTracer
{
public:
    // Call inside a catch block: the message of the current exception and of
    // every exception nested in it, outermost first. Outside a catch block
    // the list is empty.
    static QStringList traceFatalError();
    // The messages as HTML for a message box, escaped, one per line.
    static QString errorListAsHtml(const QStringList &messages);
};

} // namespace norvia
