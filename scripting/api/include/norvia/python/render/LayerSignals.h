#pragma once
// A layer's redraw requests as a signal scripts connect to (PySide2 knows no
// map item type): one object per layer, its child, made on first use.

#include <QObject>

namespace norvia::render {
class Layer;
}
namespace norvia::python::render {

class LayerSignals : public QObject
{
    Q_OBJECT
public:
    static LayerSignals *of(norvia::render::Layer &layer);

signals:
    // The reason flags of the request.
    void needRedraw(int reason);

private:
    explicit LayerSignals(norvia::render::Layer &layer);
};

} // namespace norvia::python::render
