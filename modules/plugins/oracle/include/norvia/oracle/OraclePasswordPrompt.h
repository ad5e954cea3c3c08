#pragma once
// Linked TAB files and workspace entries keep the connection without its
// password: reopening one asks the user for it.

#include <QCoreApplication>

#include <stdexcept>

namespace norvia {

namespace dp {
class DatabaseDefinition;
}

// The user cancelled the password: nothing is opened.
class OraclePasswordCancelled : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class OraclePasswordPrompt
{
    Q_DECLARE_TR_FUNCTIONS(OraclePasswordPrompt)
public:
    // A definition without a password gets the user name and password typed
    // in the framework's password dialog; throws OraclePasswordCancelled
    // ("Подключение к %1 отменено: пароль не введён") on cancel.
    static void complete(dp::DatabaseDefinition &definition);
};

} // namespace norvia
