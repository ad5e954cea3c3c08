#pragma once
// A push button that holds one style of a geometry class, shows its
// sample and edits it: a click first runs the editor page that a plug-in
// registered for the style's class (OK takes the edited copy), then the
// button's clicked() reaches the other receivers, which read the result
// through style().

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Style.h>

#include <QPushButton>

namespace norvia::gui {

class StyledButtonContainer;

class StyledButton : public QPushButton
{
    Q_OBJECT
public:
    // editOnClick: a click opens the style's editor.
    StyledButton(QWidget *parent, bool editOnClick);
    ~StyledButton() override;

    void setStyleParameters(const render::GeometryStyleClassPtr &geometryClass, const render::StylePtr &style);
    render::GeometryStyleClassPtr geometryClass() const { return m_class; }
    render::StylePtr style() const;
    void setStyle(const render::StylePtr &style);

signals:
    void styleChanged();

private:
    StyledButtonContainer *m_container;
    render::GeometryStyleClassPtr m_class;
};

} // namespace norvia::gui
