/*
 * Carries out hot link requests by forwarding them to the main window implementation, which is
 * also passed to the base class as parent.
 */
#include <norvia/app/MainWindowHotLinkInterface.h>

#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>

MainWindowHotLinkInterface::MainWindowHotLinkInterface(MainWindowImpl *parent)
    : norvia::gui::HotLinkInterface(parent), m_impl(parent)
{
}

bool MainWindowHotLinkInterface::openFile(const QString &path)
{
    return m_impl->openFile(path);
}

norvia::render::Layer *MainWindowHotLinkInterface::layerForDataObject(const QString &name)
{
    const auto ref = m_impl->dataCatalog()->findDataObjectRef(name);
    // An unknown name and a reference without a data object both give null, so callers must check
    // the result.
    if (!ref || !ref->dataObject())
        return nullptr;
    // No existing layer is looked up here; each successful call requests creation.
    return m_impl->gui().createLayerForDataObject(ref->dataObject());
}

void MainWindowHotLinkInterface::openWorkspace(const QString &path)
{
    m_impl->openWorkspace(path);
}
