#pragma once
// A style editor page: it edits its own copy of one style and announces
// every edit with styleChanged(). The page never touches the style it was
// given; callers read the edited copy back through style().

#include <norvia/render/Style.h>

#include <QIcon>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace norvia::gui {

class StyleWidget : public QWidget
{
    Q_OBJECT
public:
    // Under this key a true value in setProperties() makes the colour controls read-only.
    static const QString colorReadOnlyKey;

    explicit StyleWidget(QWidget *parent = nullptr);
    ~StyleWidget() override;

    virtual render::StylePtr style() const = 0;
    virtual QString widgetName() const = 0;
    virtual QIcon widgetIcon() const;
    virtual void setProperties(const QVariantMap &properties);

    // The page edits a clone; a null style reaches the page as null.
    void setStyle(const render::StyleConstPtr &style, bool readOnly = false)
    {
        setStyle_impl(render::StylePtr(style ? style->clone() : nullptr), readOnly);
    }

signals:
    void styleChanged();

protected:
    virtual void setStyle_impl(render::StylePtr style, bool readOnly) = 0;
    // Loads the controls from the page's style.
    virtual void updateWidgetData(bool readOnly) = 0;

    // The log line of a style the page cannot edit.
    static void logWrongStyle();
};

// A page of one style class T: a style of another class (or none) leaves
// the page without a style.
template <class T>
class StyleWidgetTemplate : public StyleWidget
{
public:
    using StyleWidget::StyleWidget;

    render::StylePtr style() const override { return m_style; }
    const std::shared_ptr<T> &typedStyle() const { return m_style; }

protected:
    void setStyle_impl(render::StylePtr style, bool readOnly) override
    {
        auto typed = std::dynamic_pointer_cast<T>(style);
        if (!typed) {
            m_style.reset();
            logWrongStyle();
            return;
        }
        m_style = std::move(typed);
        updateWidgetData(readOnly);
        emit styleChanged();
    }

    std::shared_ptr<T> m_style;
};

} // namespace norvia::gui
