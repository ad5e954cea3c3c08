#pragma once
// The one plug-in object of a Qt plug-in of the system. A plug-in declares
//
//   class TabPlugin : public norvia::plugin::Plugin
//   {
//       Q_OBJECT
//       Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "TabPlugin.json")
//       ...
//
// with the metadata keys "id", "displayName" and "description" (each a map
// from language code to text), "hidden" and "defaultAutoload".

#include <norvia/plugin/Extension.h>

#include <QObject>

#define NORVIA_PLUGIN_IID "com.kolvat.Norvia.Plugin"

namespace norvia::plugin {

class Plugin : public QObject
{
    Q_OBJECT
public:
    explicit Plugin(QObject *parent = nullptr);
    ~Plugin() override;

    // Called first; false counts as a failed load. The base answers true.
    virtual bool initialize();
    // The new extensions; the extension manager owns them. The base makes none.
    virtual ExtensionList createExtensions();
    // Whether the plug-in may be unloaded before the program ends. The base answers false.
    virtual bool canEarlyUnload() const;
    // Called before the application tears down its windows. The base does nothing.
    virtual void preUnload();
};

} // namespace norvia::plugin
