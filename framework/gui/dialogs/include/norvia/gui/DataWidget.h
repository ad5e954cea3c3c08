#pragma once
// A widget that gathers values for a dialog and says whether they can be
// taken: `validated(true)` when they can, `validated(false)` when not.

#include <QWidget>

namespace norvia::gui {

class DataWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DataWidget(QWidget *parent = nullptr);
    ~DataWidget() override;

signals:
    void validated(bool valid);
};

} // namespace norvia::gui
