#pragma once
// The sample frame of the text style editors: a fixed four-line sample
// drawn with a borrowed text style data inside a 4-pixel side and 3-pixel
// top and bottom margin, or "NO PREVIEW" without data. The owner keeps the
// data alive while the frame shows it, resets the pointer before the data
// go, and repaints after every change.

#include <QFrame>

namespace norvia {

class TorvelTextStyleData;
class TypedSettings;

class TextStylePreview : public QFrame
{
    Q_OBJECT
public:
    // Settings are looked up once, here; without them the ground is an invalid colour.
    explicit TextStylePreview(QWidget *parent = nullptr);
    ~TextStylePreview() override;

    // Does not repaint.
    void setStyleData(const TorvelTextStyleData *styleData) { m_data = styleData; }
    const TorvelTextStyleData *styleData() const { return m_data; }

    static QString text();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TorvelTextStyleData *m_data = nullptr;
    TypedSettings *m_settings;
};

} // namespace norvia
