/*
 * Asks for a password only when the definition has none, and writes the answer back into that
 * definition.
 */
#include <norvia/oracle/OraclePasswordPrompt.h>

#include <norvia/dp/Definitions.h>
#include <norvia/gui/PasswordDialog.h>

#include <QApplication>

namespace norvia {

void OraclePasswordPrompt::complete(dp::DatabaseDefinition &definition)
{
    if (!definition.password().isEmpty())
        return;
    gui::PasswordDialog dialog(QApplication::activeWindow());
    dialog.setUser(definition.user());
    // Cancelling throws and leaves the definition unchanged.
    if (dialog.exec() != QDialog::Accepted) {
        const QString target = definition.host().isEmpty() ? definition.database()
                                                            : definition.host() + QLatin1Char('/') + definition.database();
        throw OraclePasswordCancelled(tr("Подключение к %1 отменено: пароль не введён").arg(target).toStdString());
    }
    // The user name is taken back too, since it may have been edited in the dialog.
    definition.setUser(dialog.user());
    definition.setPassword(dialog.password());
}

} // namespace norvia
