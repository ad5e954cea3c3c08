#pragma once
// "ManagePlugins": the plug-ins the plug-in manager found, with their names
// and descriptions in the interface language (else Russian), file, state
// and the errors of their load. A hidden plug-in is part of the program and
// stays on; any other can be switched off (or on) for the next start: OK
// writes the ids switched off into the settings key DisabledPluginsKey.

#include <norvia/plugin/PluginManager.h>

#include <QDialog>

class QSettings;
class QTableWidget;

namespace norvia::gui {

class PluginsDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString DisabledPluginsKey;

    PluginsDialog(const QVector<plugin::PluginInfo> &plugins, const QString &language, QSettings &settings,
                  QWidget *parent = nullptr);

    // Columns: name, description, file, state, errors; the name's check box loads it at start.
    QTableWidget *table() const { return m_table; }
    void accept() override;

    // The text in the language, else Russian, else any.
    static QString inLanguage(const QMap<QString, QString> &texts, const QString &language);

private:
    QVector<plugin::PluginInfo> m_plugins;
    QSettings &m_settings;
    QTableWidget *m_table;
};

} // namespace norvia::gui
