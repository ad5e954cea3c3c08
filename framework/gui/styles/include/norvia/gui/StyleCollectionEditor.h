#pragma once
// The editor page of collection styles: one row per geometry class the
// collection holds a style for, named after the class, with a styled button
// that opens that style's own page (the page a plug-in registered for its
// class). OK on a part's page writes the edited part back into the page's
// copy of the collection and announces styleChanged(); the caller's
// collection is never touched. Read-only pages show the parts but disable
// their buttons. A collection without parts shows an empty page.

#include <norvia/gui/StyleWidget.h>
#include <norvia/render/CollectionStyle.h>

#include <QList>

class QFormLayout;

namespace norvia::gui {

class StyledButton;

class StyleCollectionEditor : public StyleWidgetTemplate<render::CollectionStyle>
{
    Q_OBJECT
public:
    explicit StyleCollectionEditor(QWidget *parent = nullptr);
    ~StyleCollectionEditor() override;

    QString widgetName() const override;

    // One button per part, in the collection's order.
    QList<StyledButton *> partButtons() const { return m_buttons; }

protected:
    void updateWidgetData(bool readOnly) override;

private:
    void partChanged(StyledButton *button);

    QFormLayout *m_layout;
    QList<StyledButton *> m_buttons;
};

} // namespace norvia::gui
