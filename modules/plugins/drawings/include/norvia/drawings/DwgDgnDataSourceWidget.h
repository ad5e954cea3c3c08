#pragma once
// What a drawing is opened with when its definition does not say: the view
// orientation, chosen among small previews of the drawing from the
// directions that suit its extents with a quarter-turn selector, and the
// coordinate system. A definition whose system is known (given, or the
// drawing's .prj) is filled in without asking.

#include <norvia/drawings/AxisRotationCode.h>
#include <norvia/drawings/DwgDgnRasterizer.h>

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/gui/JsonGuiDialogExtension.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QWidget>

class QLabel;

namespace norvia::dp {
class JsonDefinition;
}

namespace norvia::drawings {

class DwgDgnFileDefinition;

// One direction's preview; checkable, collapsing to its title when auto-collapse is on.
class DwgDgnOrientationBoxWidget : public QGroupBox
{
    Q_OBJECT
public:
    explicit DwgDgnOrientationBoxWidget(QWidget *parent = nullptr);

    void setRasterizer(const DwgDgnRasterizer &rasterizer);
    void setAxisRotationString(const AxisRotationCode &code);
    AxisRotationCode axisRotationString() const { return m_code; }
    bool isCollapsed() const;
    QSize sizeHint() const override { return {300, 300}; }
    QSize minimumSizeHint() const override { return {50, 50}; }

signals:
    void changed();

public slots:
    void updateImage();
    void setCollapsed(bool collapsed = true);
    void setChecked(bool checked = true);
    void setAutoCollapse(bool autoCollapse = true) { m_autoCollapse = autoCollapse; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The preview scaled to the label.
    void showImage();

    DwgDgnRasterizer m_rasterizer;
    bool m_autoCollapse = false;
    AxisRotationCode m_code;
    QLabel *m_preview;
    QImage m_image;
};

// Four quarter turns (0 to 3) as radio buttons around a centre.
class DwgDgnRotationSelector : public QWidget
{
    Q_OBJECT
public:
    explicit DwgDgnRotationSelector(QWidget *parent = nullptr);
    int direction() const { return m_direction; }

signals:
    void changed();
    void changed(int direction);

public slots:
    // Values outside 0 to 3 are ignored.
    void setDirection(int direction);
    void selected(int direction);

private:
    QButtonGroup m_buttons;
    int m_direction = 0;
};

class DwgDgnDataSourceWidget : public QWidget
{
    Q_OBJECT
public:
    // std::logic_error "Подсистема DWG-DGN не инициализирована" without the library.
    explicit DwgDgnDataSourceWidget(QWidget *parent = nullptr);
    ~DwgDgnDataSourceWidget() override;

    static bool canAccept(const dp::JsonDefinition &definition);
    // Opens the drawing of the definition and offers its views; the widget
    // is disabled when the coordinate system is known. Throws for a
    // definition that names no drawing and for a drawing the library refuses.
    DwgDgnDataSourceWidget &operator<<(const dp::JsonDefinition &definition);
    DwgDgnDataSourceWidget &operator<<(const DwgDgnFileDefinition &definition);
    // The chosen system and orientation into the definition.
    const DwgDgnDataSourceWidget &operator>>(dp::JsonDefinition &definition) const;
    const DwgDgnDataSourceWidget &operator>>(DwgDgnFileDefinition &definition) const;
    bool isValid() const { return true; }

    // The current view's code, "XYZ0" without one.
    AxisRotationCode axisRotationCode() const;
    void setAxisRotationCode(const AxisRotationCode &code);
    cs::CoordSystemPtr coordSystem() const { return m_coordSystem; }
    // The extents' size over its length, per axis; false without extents.
    bool calculateExtentsDelta(vmath::vec3<double> &delta) const;

public slots:
    void chooseCoordSystem();
    void selectClickedViewport();
    void changeRotation(int direction);
    void updateView();

private:
    void openModel(const DwgDgnFileDefinition &definition);
    // The views that suit the drawing; a code that came in (a workspace's)
    // stays current when one of them shows it.
    void resetLayout(const AxisRotationCode &wanted);
    DwgDgnOrientationBoxWidget *newViewport(const QString &code, const QString &title, bool autoCollapse, int row,
                                            int column);
    QLayout *newCoordSystemControlsLayout();
    void makeCurrent(DwgDgnOrientationBoxWidget *box);

    cs::CoordSystemPtr m_coordSystem;
    DwgDgn::SystemInterface *m_library;
    DwgDgn::UniquePtr<DwgDgn::Model> m_model;
    DwgDgnOrientationBoxWidget *m_current = nullptr;
    QList<DwgDgnOrientationBoxWidget *> m_boxes;
    DwgDgnRotationSelector *m_selector = nullptr;
    QLabel *m_systemLabel = nullptr;
};

// The dialog of drawings that need settings before they open.
class DwgDgnDialogExtension : public gui::JsonGuiDialogExtension
{
    Q_OBJECT
public:
    bool canAccept(const dp::JsonDefinition &definition) const override;
    // 1 when the definition was filled in (without the dialog when the
    // system is known), 0 when the user cancelled.
    int showModal(dp::JsonDefinition &definition, Gui *gui, QWidget *parent) override;
};

} // namespace norvia::drawings
