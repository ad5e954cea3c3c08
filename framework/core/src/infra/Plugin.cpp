/*
 * Gives plug-ins neutral defaults: initialising succeeds, no extensions are contributed, early
 * unloading is declined and nothing is done before an unload.
 */
#include <norvia/plugin/Extension.h>
#include <norvia/plugin/Plugin.h>

namespace norvia::plugin {

Extension::Extension(QObject *parent) : QObject(parent) {}

Extension::~Extension() = default;

Plugin::Plugin(QObject *parent) : QObject(parent) {}

Plugin::~Plugin() = default;

bool Plugin::initialize()
{
    return true;
}

ExtensionList Plugin::createExtensions()
{
    return {};
}

bool Plugin::canEarlyUnload() const
{
    return false;
}

void Plugin::preUnload() {}

} // namespace norvia::plugin
