#pragma once
// What the hot-link tool asks the application to open; the application
// publishes its implementation in the dependency container under this
// class's name.

#include <QObject>
#include <QString>

namespace norvia::render {
class Layer;
}

namespace norvia::gui {

class HotLinkInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotLinkInterface() override;

    virtual bool openFile(const QString &path) = 0;
    // A new layer for the open data object of that name (the caller owns
    // it), or null.
    virtual render::Layer *layerForDataObject(const QString &name) = 0;
    virtual void openWorkspace(const QString &path) = 0;
};

} // namespace norvia::gui
