#pragma once
// The application's opener of JSON definitions, made for one opening: it
// chooses among the drivers that accept the definition (the choice is
// remembered per set of candidates), opens the objects of the source the
// user picks and hands each to the main window's document operations with
// its open mode. Data already open is placed again instead of being opened
// a second time over the same files.

#include <norvia/dp/Json.h>
#include <norvia/gui/JsonGuiSupport.h>
#include <norvia/gui/OpenModeType.h>

#include <QAbstractItemView>
#include <QList>
#include <QPointer>

class MainWindowImpl;

namespace norvia {

namespace plugin {
class ExtensionManager;
}

class MainJsonOpener : public dp::AbstractJsonOpener
{
    Q_OBJECT
public:
    explicit MainJsonOpener(MainWindowImpl *impl);

    // Takes the manager's providers and JSON dialog extensions, now and
    // later. The manager keeps the consumer beyond this opener; it then
    // ignores what it is offered.
    void bindExtensions(plugin::ExtensionManager &manager);
    using AbstractJsonOpener::registerExtension;
    void registerExtension(gui::JsonGuiDialogExtension *extension);

    void setOpenMode(gui::OpenModeType mode) { m_mode = mode; }
    // Without asking, the first of several candidate drivers opens (a workspace's load).
    void setAskForDriver(bool ask) { m_askForDriver = ask; }
    gui::OpenModeType openMode() const { return m_mode; }
    // The objects this opening placed, in order (those already open included).
    const QList<dp::DataObjectPtr> &placedObjects() const { return m_placed; }

    // The settings key of the remembered driver choices, and the key of one
    // set of candidates: their provider ids sorted (case-sensitively) and
    // joined by '-'.
    static const char *const LastUsedProviderKey;
    static QString candidateSetKey(const std::vector<dp::JsonDriverPtr> &candidates);
    // The chosen indices of a list dialog, in the dialog's order; empty when cancelled.
    static QList<int> selectFromList(const QString &title, const QStringList &items,
                                     QAbstractItemView::SelectionMode mode, int preselected, QWidget *parent);

    dp::JsonDriverPtr chooseDriver(const std::vector<dp::JsonDriverPtr> &candidates) override;
    int openWithDriver(const dp::JsonDriverPtr &driver, const dp::JsonDefinition &definition,
                       const dp::JsonDriver::OpeningContext &context) override;
    int openObjects(const dp::DataSourcePtr &source, const dp::DataObjectPtr &object,
                    const dp::JsonDriver::OpeningContext &context) override;
    void finalizeOpening(const dp::JsonDefinition &definition, const dp::JsonDriver::OpeningContext &context) override;

private:
    // The catalog's object opened from the same data, if any.
    dp::DataObjectPtr findAlreadyOpen(const dp::DataObjectPtr &object) const;
    bool isOpen(const dp::DataSourcePtr &source, const dp::DataObjectDefinition &definition) const;
    // The mode for the next object: the stored one once the user chose "for all".
    gui::OpenModeType currentMode() const;
    // A raster of a "data:" address is placed like any object.
    static bool isDataUrl(const dp::Raster &raster);
    // Writes the object's TAB file and shows the object opened from it;
    // false when the TAB file opens nothing.
    bool placeThroughTabFile(const dp::DataObjectPtr &object);

    QPointer<MainWindowImpl> m_impl;
    gui::JsonGuiSupport m_guiSupport;
    gui::OpenModeType m_mode = gui::Ask;
    bool m_askForDriver = true;
    QList<dp::DataObjectPtr> m_opened;
    QList<dp::DataObjectPtr> m_placed;
};

} // namespace norvia
