/*
 * Implements the library's exported C functions and the single system object behind them.
 * DwgDgn_createSystemInterface() registers GDAL's drivers and publishes the object, so it must run
 * before a drawing is opened. Each opener starts a CallScope, which clears the thread's error, and
 * returns either a model or null with the reason in that error, to be read through
 * DwgDgn_handleCurrentError().
 */
#include "CurrentError.h"
#include "DrawingModel.h"

#include <cpl_vsi.h>

#include <QDir>
#include <QString>

#include <atomic>

namespace tesquo {
namespace {

class System final : public DwgDgn::SystemInterface
{
public:
    // The one interface lives as long as the library.
    void release() override {}

    DwgDgn::Model *openDwgFile(const wchar_t *path, void *) override
    {
        CallScope scope;
        // GDAL tries only the drivers listed here, so a file of another format is refused.
        static const char *const drivers[] = {"DXF", "CAD", nullptr};
        // The empty memory name tells the model that it has no /vsimem/ file to unlink.
        return DrawingModel::open(QDir::cleanPath(QString::fromWCharArray(path)), drivers, std::string());
    }

    DwgDgn::Model *openReserved(const wchar_t *, void *) override
    {
        CallScope scope;
        addErrorPart(CPLE_NotSupported, L"No such opener in this build of the library");
        return nullptr;
    }

    DwgDgn::Model *openDgnData(const void *data, std::size_t size, void *) override
    {
        CallScope scope;
        // A fresh number for each call keeps drawings that are open at the same time, on any
        // thread, under separate names.
        static std::atomic<unsigned long long> counter{0};
        const std::string name = "/vsimem/tesquo/" + std::to_string(++counter) + ".dgn";
        // The caller keeps the buffer: GDAL reads it in place and never frees it.
        VSILFILE *file = VSIFileFromMemBuffer(name.c_str(), static_cast<GByte *>(const_cast<void *>(data)),
                                              vsi_l_offset(size), FALSE);
        if (!file) {
            addErrorPart(CPLE_OpenFailed, L"Cannot map the DGN data");
            return nullptr;
        }
        // Closing the handle leaves the memory file in place, and GDAL then opens it by name.
        VSIFCloseL(file);
        static const char *const drivers[] = {"DGN", nullptr};
        DwgDgn::Model *model = DrawingModel::open(QString::fromStdString(name), drivers, name);
        // After a failed open the name is still registered and is removed here; after success the
        // model's destructor does it.
        if (!model)
            VSIUnlink(name.c_str());
        return model;
    }

    void setMessageCallback(DwgDgn::MessageCallback callback) override { tesquo::setMessageCallback(callback); }
};

std::atomic<System *> g_system{nullptr};

} // namespace
} // namespace tesquo

extern "C" {

DwgDgn::SystemInterface *DwgDgn_createSystemInterface()
{
    static tesquo::System system;
    GDALAllRegister();
    tesquo::g_system.store(&system);
    return &system;
}

// Null until DwgDgn_createSystemInterface() has run.
DwgDgn::SystemInterface *DwgDgn_getCreatedSystemInterface()
{
    return tesquo::g_system.load();
}

TesquoVersion DwgDgn_getLibraryVersion()
{
    return TesquoVersion{{1, 0, 0, 0}};
}

// Opens no CallScope, since that would clear the very error being reported. The parts stay in
// place and can be read again.
void DwgDgn_handleCurrentError(DwgDgn::ErrorHandler *handler)
{
    // A handler may call back into the library: hand out a copy.
    const std::vector<tesquo::ErrorPart> parts = tesquo::currentError();
    for (const tesquo::ErrorPart &part : parts)
        handler->onErrorPart(part.first, part.second.c_str());
}
}
