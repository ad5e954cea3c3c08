#pragma once
// The editor of one text style data of the TAB family: font family, size,
// effects, colours, background, line spacing, alignment and the callout,
// with a live sample.
//
// The widget keeps the edited data (the result) and a preview copy whose
// font size is the size shown on screen; the sample draws the copy. With a
// viewport the size is shown in device units. Loading blocks every input
// control, sets them, restores their former blocking and emits one
// styleChanged(); check boxes and radios reach their handlers through
// clicked(), so only the user's clicks edit the data. Callout edits change
// the edited data only and announce nothing.

#include <norvia/style/TorvelTextStyleData.h>

#include <QColor>
#include <QMap>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace Ui {
class TorvelTextStyleDataWidget;
}

namespace norvia::render {
class Viewport;
}

namespace norvia::gui {

class TorvelTextStyleDataWidget : public QWidget
{
    Q_OBJECT
public:
    enum SetupFlag {
        ShowCallout = 1,  // callout groups shown, their line page with sample and crossroads
        HideFontSize = 2, // size label and spin box hidden
    };
    Q_DECLARE_FLAGS(Setup, SetupFlag)

    explicit TorvelTextStyleDataWidget(QWidget *parent = nullptr, Setup setup = Setup());
    ~TorvelTextStyleDataWidget() override;

    void setTextStyleData(const TorvelTextStyleData &data);
    TorvelTextStyleData textStyleData() const { return m_data; }
    // The copy the sample draws.
    const TorvelTextStyleData &previewData() const { return m_preview; }

    void setup(Setup setup);
    // Keys "showFontSize" (a bool), "minFontSize", "maxFontSize" and the style pages' colour read-only key.
    void setProperties(const QMap<QString, QVariant> &properties);
    void updateAlignment(Qt::AlignmentFlag alignment);
    void setSignalsBlocked(bool blocked);
    int dpi() const { return m_dpi; }

public slots:
    void setViewport(const render::Viewport *viewport);
    void setDpi(int dpi);
    void loadTextStyleData();
    void setFontSizeChangeable(bool changeable);

    void onFont(int familyIndex);
    void onFontSize();
    void onForeColor(const QColor &color);
    void onBold(bool checked);
    void onUnderline(bool checked);
    void onItalic(bool checked);
    void onShadow(bool checked);
    void onLetterSpacing(bool checked);
    void onCapitals(bool checked);
    void onSingleLinespace();
    void onSesquialteralLinespace();
    void onDoubleLinespace();
    void onNoneBackground();
    void onOutlineBackground();
    void onFrameBackground();
    void onBackgroundColor(const QColor &color);
    void onAlignCenter();
    void onAlignLeft();
    void onAlignRight();
    void onLinePointerNone();
    void onLinePointerLine();
    void onLinePointerArrow();
    void onLineStyleChanged();

signals:
    void styleChanged();

private:
    // Applies an edit to the edited and the preview data, then announces it.
    template <class Edit>
    void editBoth(Edit edit);
    void setBackground(render::TextRenderer::BackgroundType type);
    void setLinePointer(render::Callout::EndType type);
    QList<QWidget *> inputControls() const;

    std::unique_ptr<Ui::TorvelTextStyleDataWidget> m_ui;
    TorvelTextStyleData m_data;
    TorvelTextStyleData m_preview;
    const render::Viewport *m_viewport = nullptr;
    int m_dpi = 0;
};

} // namespace norvia::gui

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::gui::TorvelTextStyleDataWidget::Setup)
