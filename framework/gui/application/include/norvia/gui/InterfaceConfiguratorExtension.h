#pragma once
// A plug-in's interface for the main window, chosen by its identifier (the
// value of setting 42) when the window is built.

#include <norvia/plugin/Extension.h>

#include <QString>

class QMainWindow;

namespace norvia::gui {

class ActionManager;
class MainWindowConfigurator;
class ToolControllerManager;

class InterfaceConfiguratorExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit InterfaceConfiguratorExtension(QObject *parent = nullptr);
    ~InterfaceConfiguratorExtension() override;

    QString identifier() const { return m_identifier; }
    // The name shown to the user.
    QString name() const { return m_name; }

    // A new configurator of the window, child of the parent.
    virtual MainWindowConfigurator *createConfigurator(QMainWindow *mainWindow, ActionManager *actionManager,
                                                       ToolControllerManager *toolControllerManager,
                                                       QObject *parent) = 0;

protected:
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    void setName(const QString &name) { m_name = name; }

private:
    QString m_identifier;
    QString m_name;
};

} // namespace norvia::gui
