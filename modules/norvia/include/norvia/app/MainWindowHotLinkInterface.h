#pragma once
// What the framework's hot-link tool opens, served by the main window's
// document logic, which is also this object's parent and outlives it.

#include <norvia/gui/HotLinkInterface.h>

class MainWindowImpl;

class MainWindowHotLinkInterface : public norvia::gui::HotLinkInterface
{
    Q_OBJECT
public:
    explicit MainWindowHotLinkInterface(MainWindowImpl *parent);

    // Opens with the stored open mode, which then returns to asking.
    bool openFile(const QString &path) override;
    // A new layer of the open data object of that name; null when none bears it.
    norvia::render::Layer *layerForDataObject(const QString &name) override;
    void openWorkspace(const QString &path) override;

private:
    MainWindowImpl *m_impl;
};
