#pragma once
// Passwords of stored servers, kept apart from the settings: a JSON file of
// its own beside the settings file, readable by its owner only (0600).

#include <QString>

namespace norvia {

class CredentialStore
{
public:
    // The store's file; created on the first write.
    static QString path();
    static QString password(const QString &kind, const QString &url);
    // An empty password removes the entry. Throws std::runtime_error when the file cannot be written.
    static void setPassword(const QString &kind, const QString &url, const QString &password);
};

} // namespace norvia
