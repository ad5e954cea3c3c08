#pragma once
// A button that holds a coordinate system and shows its description (or
// its own text while it holds none). A click lets the user choose another
// system in a ChooseCoordSystemDialog.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QMetaType>
#include <QPushButton>

#include <memory>

namespace norvia::gui {

class OrvexButton : public QPushButton
{
    Q_OBJECT
public:
    explicit OrvexButton(QWidget *parent = nullptr);
    ~OrvexButton() override;

    cs::CoordSystemPtr coordSystem() const { return m_coordSystem; }
    // Announces the new system with coordSystemUpdated(), also a null one.
    void setCoordSystem(const cs::CoordSystemPtr &coordSystem);

signals:
    void coordSystemUpdated(std::shared_ptr<cs::CoordSystem> coordSystem);

private:
    void chooseCoordSystem();

    cs::CoordSystemPtr m_coordSystem;
    QString m_emptyText;
};

} // namespace norvia::gui

Q_DECLARE_METATYPE(std::shared_ptr<norvia::cs::CoordSystem>)
