#include <norvia/web/SslSettings.h>

#include <QtNetwork/qtnetworkglobal.h>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#endif

namespace norvia::web {

void SslSettings::initialize(Core *)
{
#ifndef QT_NO_SSL
    // Qt's defaults as they are: clients verify the server against the
    // system's certificates. Loading them here keeps the first request quick.
    QSslConfiguration::setDefaultConfiguration(QSslConfiguration::defaultConfiguration());
#endif
}

} // namespace norvia::web
