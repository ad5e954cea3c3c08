// A plug-in that starts and hands over two extensions.

#include <norvia/plugin/Plugin.h>

namespace norvia::test {

class GoodExtension : public plugin::Extension
{
    Q_OBJECT
};

class GoodPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "GoodPlugin.json")
public:
    bool initialize() override
    {
        initialized = true;
        return true;
    }

    plugin::ExtensionList createExtensions() override
    {
        // The extensions tell whether initialize() came first.
        plugin::ExtensionList list;
        for (const char *name : {"first", "second"}) {
            auto *extension = new GoodExtension;
            extension->setObjectName(QString::fromLatin1(name) + (initialized ? "+initialized" : ""));
            list.append(extension);
        }
        return list;
    }

private:
    bool initialized = false;
};

} // namespace norvia::test

#include "GoodPlugin.moc"
