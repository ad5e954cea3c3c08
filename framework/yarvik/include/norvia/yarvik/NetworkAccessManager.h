#pragma once
// The network manager of one request of a web client: it answers the
// server's authentication with the client's credentials (only the server the
// request went to, once per reply, so wrong credentials end as an error
// rather than a loop), keeps the parameters that return with the answer and
// the mode that tells the downloader how to read it.

#include <norvia/web/SslNetworkAccessManager.h>
#include <norvia/yarvik/WebParameterList.h>

#include <QAuthenticator>

namespace norvia {

class NetworkAccessManager : public web::SslNetworkAccessManager
{
    Q_OBJECT
public:
    enum Mode { CapabilitiesMode = 1, DataMode = 2 };

    explicit NetworkAccessManager(QObject *parent = nullptr);

    void setAuthenticator(const QAuthenticator &authenticator) { m_authenticator = authenticator; }
    void setExtraParams(const WebParameterList &params) { m_params = params; }
    const WebParameterList &extraParams() const { return m_params; }
    void setCurrentMode(int mode) { m_mode = mode; }
    int currentMode() const { return m_mode; }

    // The address the request goes to; only its scheme, host and port get the credentials.
    void setOrigin(const QUrl &url) { m_origin = url; }

private:
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);

    QAuthenticator m_authenticator;
    QUrl m_origin;
    WebParameterList m_params;
    int m_mode = CapabilitiesMode;
};

} // namespace norvia
