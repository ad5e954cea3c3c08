#pragma once
// "Preferences": the typed settings on pages by theme (editing, map, ruler,
// tables, paths and catalogues, interface) and a page of the actions' keys.
// Remembered values (last paths, filters, form values) are not shown; the
// default style catalogues are shown read-only. Each control holds the
// value and names the default; accept() writes what changed, the keys into
// "Shortcuts" and at once into the actions; a rejected dialog writes nothing.

#include <norvia/DefaultSettingsList.h>

#include <QDialog>
#include <QHash>
#include <QPointer>

class QTableWidget;
class QWidget;

namespace norvia {
class TypedSettings;
}

namespace norvia::gui {

class ActionManager;

class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    PreferencesDialog(TypedSettings &settings, ActionManager *actions, QWidget *parent = nullptr);

    // The page titles in their order, and the keys each shows.
    static QList<std::pair<QString, QList<DefaultSettingsList::Key>>> pages();
    // The control of a key (its objectName is the key's name); null for a key not shown.
    QWidget *control(DefaultSettingsList::Key key) const { return m_controls.value(key); }
    // The keys page: one row per action (id, text, key).
    QTableWidget *shortcutTable() const { return m_shortcuts; }

    void accept() override;

    // The control's value in the key's type.
    static QVariant valueOf(const QWidget *control, int type);

private:
    QWidget *makeControl(DefaultSettingsList::Key key, const QVariant &value);

    TypedSettings &m_settings;
    QPointer<ActionManager> m_actions;
    QHash<DefaultSettingsList::Key, QWidget *> m_controls;
    QTableWidget *m_shortcuts = nullptr;
};

} // namespace norvia::gui
