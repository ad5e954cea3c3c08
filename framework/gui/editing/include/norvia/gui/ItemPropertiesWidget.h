#pragma once
// The geometry page of the item properties dialog: an information pane
// and the wrapper that joins the pane to the dialog's style handling.

#include <norvia/gui/GeometryInformation.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace norvia::gui {

// How the dialog reaches a pane's style: the wrapper answers the style and
// calls the dialog's change callback when the pane changes it.
class StyleWrapper
{
public:
    using ChangeCallback = std::function<void()>;

    virtual ~StyleWrapper();

    virtual render::StylePtr style() const = 0;
    // Whether the pane edits the style itself, so the dialog offers no style
    // page of its own; false by default.
    virtual bool editsStyle() const;
    // A style the dialog's own style page chose; ignored by default.
    virtual void setStyle(const render::StylePtr &style);

    void setChangeCallback(ChangeCallback callback) { m_callback = std::move(callback); }
    bool hasChangeCallback() const { return bool(m_callback); }

protected:
    // Calls the callback when one is installed.
    void notifyChanged() const;

private:
    ChangeCallback m_callback;
};

class ItemPropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    // Shows the pane (which becomes a child) and takes the wrapper over;
    // either may be null.
    ItemPropertiesWidget(GeometryInformation *pane, StyleWrapper *wrapper, QWidget *parent = nullptr);
    ~ItemPropertiesWidget() override;

    GeometryInformation *pane() const { return m_pane; }
    StyleWrapper *styleWrapper() const { return m_wrapper.get(); }
    // The wrapper's style; null without a wrapper.
    render::StylePtr style() const;

signals:
    // The pane's geometry or the wrapper's style changed.
    void geometryChanged(bool changed);
    void styleChanged();

private:
    GeometryInformation *m_pane;
    std::unique_ptr<StyleWrapper> m_wrapper;
};

} // namespace norvia::gui
