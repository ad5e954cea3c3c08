#pragma once
// The geometry page of text items in the item properties dialog: the text
// pane, joined to the dialog's style handling by a wrapper that gives the
// pane the item's text style (or the default one of the text style class)
// and relays the pane's style edits.

#include <norvia/gui/ItemPropertiesWidgetExtension.h>

#include <QPointer>

namespace norvia {
class TextGeometryInformationWidget;
}

namespace norvia::gui {

class TextGeometryStyleWrapper : public StyleWrapper
{
public:
    // A pane that is not a text pane leaves the wrapper without a style.
    TextGeometryStyleWrapper(GeometryInformation *pane, render::StylePtr style,
                             const render::GeometryStyleManager &manager);
    ~TextGeometryStyleWrapper() override;

    render::StylePtr style() const override;

private:
    QPointer<TextGeometryInformationWidget> m_pane;
};

class TextItemPropertiesWidgetExtension : public ItemPropertiesWidgetExtension
{
    Q_OBJECT
public:
    explicit TextItemPropertiesWidgetExtension(QObject *parent = nullptr);
    ~TextItemPropertiesWidgetExtension() override;

    GeometryInformation *createGeometryWidget(QWidget *parent) const override;

protected:
    bool supports_impl(std::type_index type) const override;
    ItemPropertiesWidget *create_impl(const ItemPtr &item, const render::MapProperties &mapProperties,
                                      const cs::LinearUnit &unit,
                                      const render::GeometryStyleManager &styles) const override;
};

} // namespace norvia::gui
