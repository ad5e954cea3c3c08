#pragma once
// The modal dialog around the text style data editor, without size and
// callout controls. It keeps the data it was given, so the caller can ask
// whether the user changed anything but the size. Its window state is kept
// under "TextStyleWidget".

#include <norvia/style/TorvelTextStyleData.h>

#include <QDialog>

#include <memory>

namespace Ui {
class TorvelTextStyleDataDialog;
}

namespace norvia::render {
class Viewport;
}

namespace norvia::gui {

class TorvelTextStyleDataWidget;

class TorvelTextStyleDataDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TorvelTextStyleDataDialog(QWidget *parent = nullptr);
    ~TorvelTextStyleDataDialog() override;

    void setTextStyleData(const TorvelTextStyleData &data);
    TorvelTextStyleData textStyleData() const;
    void setEditable(bool editable);
    // The data differ from the given ones in more than the font size.
    bool textStyleDataHasChanged() const;

    TorvelTextStyleDataWidget *widget() const;

public slots:
    void setViewport(const render::Viewport *viewport);
    void setDpi(int dpi);

private:
    std::unique_ptr<Ui::TorvelTextStyleDataDialog> m_ui;
    TorvelTextStyleData m_given;
};

} // namespace norvia::gui
