#pragma once
// A dialog around the editor page that a plug-in registered for a style's
// class: the page edits a copy, style() gives it back after OK. Given a
// geometry class, a list offers the kinds of style users pick for it (a
// point's 3.0, font and picture symbols): choosing one puts that kind's
// page in place, starting from its default style.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/render/Style.h>

#include <QPointer>

class QComboBox;
class QVBoxLayout;

namespace norvia::render {
class StyleExtension;
}

namespace norvia::gui {

class StyleWidget;

class StyleEditorDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    StyleEditorDialog(const render::StylePtr &style, const QString &geometryClassId = QString(), QWidget *parent = nullptr);
    ~StyleEditorDialog() override;

    // The page's style; null when no page serves the style's class.
    render::StylePtr style() const;
    StyleWidget *page() const { return m_page; }
    // Null unless the geometry class has more than one kind.
    QComboBox *kindBox() const { return m_kinds; }

    // How to make the page of a style class, from the loaded plug-ins; empty when none does.
    static StyleWidgetExtension::Factory pageFactory(const std::type_info &styleType);

private:
    void showPage(const render::StylePtr &style);
    void chooseKind(int index);

    QVBoxLayout *m_layout;
    QComboBox *m_kinds = nullptr;
    QList<QPointer<render::StyleExtension>> m_kindExtensions;
    StyleWidget *m_page = nullptr;
};

} // namespace norvia::gui
