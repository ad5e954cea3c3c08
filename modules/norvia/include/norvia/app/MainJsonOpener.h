#pragma once
// The application's opener of JSON definitions, made for one opening: it
// chooses among the drivers that accept the definition, opens the source's
// objects and hands each to the main window's document operations with its
// open mode. Data already open is placed again instead of being opened a
// second time over the same files.

#include <norvia/dp/Json.h>
#include <norvia/gui/OpenModeType.h>

#include <QList>
#include <QPointer>

class MainWindowImpl;

namespace norvia {

class MainJsonOpener : public dp::AbstractJsonOpener
{
    Q_OBJECT
public:
    explicit MainJsonOpener(MainWindowImpl *impl);

    void setOpenMode(gui::OpenModeType mode) { m_mode = mode; }
    gui::OpenModeType openMode() const { return m_mode; }
    // The objects this opening placed, in order (those already open included).
    const QList<dp::DataObjectPtr> &placedObjects() const { return m_placed; }

    dp::JsonDriverPtr chooseDriver(const std::vector<dp::JsonDriverPtr> &candidates) override;
    int openWithDriver(const dp::JsonDriverPtr &driver, const dp::JsonDefinition &definition,
                       const dp::JsonDriver::OpeningContext &context) override;
    int openObjects(const dp::DataSourcePtr &source, const dp::DataObjectPtr &object,
                    const dp::JsonDriver::OpeningContext &context) override;
    void finalizeOpening(const dp::JsonDefinition &definition, const dp::JsonDriver::OpeningContext &context) override;

private:
    // The catalog's object opened from the same data, if any.
    dp::DataObjectPtr findAlreadyOpen(const dp::DataObjectPtr &object) const;
    // The mode for the next object: the stored one once the user chose "for all".
    gui::OpenModeType currentMode() const;

    QPointer<MainWindowImpl> m_impl;
    gui::OpenModeType m_mode = gui::Ask;
    QList<dp::DataObjectPtr> m_opened;
    QList<dp::DataObjectPtr> m_placed;
};

} // namespace norvia
