#pragma once
// Turns any button into a style button: the button shows a sample of the
// style it holds (a line, an area, a symbol or a text), and a click opens
// the style dialog of the style's kind; OK there puts the edited style in
// the button. The container is a child of the button and goes with it.

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Style.h>

#include <QAbstractButton>
#include <QObject>
#include <QPixmap>
#include <QPointer>

namespace norvia::gui {

class StyledButtonContainer : public QObject
{
    Q_OBJECT
public:
    // Holds the style and edits it on a click.
    StyledButtonContainer(QAbstractButton *button, const render::StylePtr &style);
    // No style yet; editOnClick: a click opens the editor once there is one.
    StyledButtonContainer(QAbstractButton *button, bool editOnClick);
    ~StyledButtonContainer() override;

    QAbstractButton *button() const { return m_button.data(); }
    render::StylePtr style() const { return m_style; }
    // Shared, not copied: reinitPixmap() shows changes made to it in place.
    void setStyle(const render::StylePtr &style);
    // The class the style is for (its dialog's title and kinds); found from the style when none is set.
    void setGeometryClass(const render::GeometryStyleClassPtr &geometryClass);
    render::GeometryStyleClassPtr geometryClass() const;

    // The sample the button shows; a blank one without a style.
    QPixmap pixmap() const { return m_pixmap; }
    // Draws the sample again from the style.
    void reinitPixmap();

signals:
    void styleChanged();

private:
    void editStyle();

    QPointer<QAbstractButton> m_button;
    render::StylePtr m_style;
    render::GeometryStyleClassPtr m_class;
    QPixmap m_pixmap;
};

} // namespace norvia::gui
