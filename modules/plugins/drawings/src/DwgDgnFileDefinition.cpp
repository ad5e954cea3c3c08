/*
 * Stores a drawing's path, coordinate system and view code, and opens its model.
 * fileDefinitionFromJson chooses the class by the file's suffix; the two classes differ in
 * loadSource, where a DWG is opened by the library from its path and a DGN is handed over as
 * mapped memory. save and load walk the same items in the same order and have to be changed
 * together.
 */
#include <norvia/drawings/DwgDgnFileDefinition.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/serialization/CoordSystemValues.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QFile>

#include <exception>

namespace norvia::drawings {

namespace {

// Our archives name every item: the fields at positions 0 and 1 carry names.
const serialization::ItemKey kSystemField(QStringLiteral("coordSystem"), 0);
const serialization::ItemKey kCodeField(QStringLiteral("axis"), 1);

// Runs write inside an opened item. On a std::logic_error the item is closed before the error goes
// on, nested in an exception that names the field, so the original cause stays reachable.
template <typename Write>
void saveField(serialization::OutputArchive &archive, const serialization::ItemKey &key,
               serialization::ItemKind kind, Write write)
{
    archive.openItem(key, kind);
    try {
        write();
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

} // namespace

void DwgDgnFileDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    archive.openBase(QStringLiteral("FileDefinition"));
    archive.saveVersion(0);
    dp::FileDefinition::save(archive, 0);
    archive.closeBase();
    saveField(archive, kSystemField, serialization::ItemKind::Nested, [&] {
        // The value's version comes first, as load reads it before the value.
        archive.saveVersion(0);
        serialization::save(archive, m_coordSystem, 0);
    });
    saveField(archive, kCodeField, serialization::ItemKind::Simple, [&] { archive.saveString(m_code.toString()); });
}

void DwgDgnFileDefinition::load(serialization::InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("FileDefinition"));
    dp::FileDefinition::load(archive, archive.loadVersion());
    archive.closeBase();
    // Without this item m_coordSystem keeps the value it had.
    if (archive.openItem(kSystemField)) {
        serialization::load(archive, m_coordSystem, archive.loadVersion());
        archive.closeItem();
    }
    // A missing code reads as an empty text, which fromString refuses.
    QString code;
    if (archive.openItem(kCodeField)) {
        code = archive.loadString();
        archive.closeItem();
    }
    m_code = AxisRotationCode::fromString(code);
}

void DwgDgnFileDefinition::setCoordSystemFromString(const QString &text)
{
    // An empty text means no system and is not given to the factory. The widget's operator>>
    // writes a missing system in just that way.
    m_coordSystem = text.isEmpty() ? cs::CoordSystemPtr() : cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(text);
}

DwgDgn::UniquePtr<DwgDgn::Model> DwgFileDefinition::loadSource(DwgDgn::SystemInterface &library, QObject *) const
{
    // The temporary wide string lives until the call returns, no longer.
    return DwgDgn::UniquePtr<DwgDgn::Model>(library.openDwgFile(path().toStdWString().c_str(), nullptr));
}

// The model is opened on the file's mapping, which ends when the QFile is destroyed. The parent
// owns the file, so the model must be gone before the parent deletes its children.
DwgDgn::UniquePtr<DwgDgn::Model> DgnFileDefinition::loadSource(DwgDgn::SystemInterface &library, QObject *parent) const
{
    if (!parent)
        throw err::NullArgument("DgnFileDefinition::loadSource: the mapping needs a parent to live with");
    auto *file = new QFile(path(), parent);
    if (!file->open(QIODevice::ReadOnly)) {
        // Copied before the file, its source, is deleted.
        const QString reason = file->errorString();
        delete file;
        throw err::FileError(QCoreApplication::translate("DgnFileDefinition", "Не удалось открыть файл %1: %2")
                                 .arg(path(), reason));
    }
    const qint64 size = file->size();
    uchar *data = file->map(0, size);
    if (!data)
        throw err::FunctionReturnsErrorCode(QStringLiteral("file->map: NULL"));
    return DwgDgn::UniquePtr<DwgDgn::Model>(library.openDgnData(data, std::size_t(size), nullptr));
}

// Returns null for a suffix other than dwg, dxf or dgn, and operator<< in the widget reports that
// as a bad file format. The file itself is not opened here.
std::shared_ptr<DwgDgnFileDefinition> fileDefinitionFromJson(const dp::JsonDefinition &json)
{
    AxisRotationCode code;
    readAxisRotationCode(json.object(), code);
    const QString source = dp::JsonController::source(json);
    std::shared_ptr<DwgDgnFileDefinition> definition;
    if (utils::hasSuffix(QFileInfo(source), QStringList{QStringLiteral("dwg"), QStringLiteral("dxf")}))
        definition = std::make_shared<DwgFileDefinition>(source);
    else if (utils::hasSuffix(QFileInfo(source), QStringLiteral("dgn")))
        definition = std::make_shared<DgnFileDefinition>(source);
    else
        return nullptr;
    definition->setAxisRotationCode(code);
    definition->setCoordSystemFromString(dp::JsonController::prj(json));
    return definition;
}

void registerDrawingDefinitions()
{
    serialization::Serializable::registerType(QStringLiteral("DwgFileDefinition"),
                                              [] { return new DwgFileDefinition(); });
    serialization::Serializable::registerType(QStringLiteral("DgnFileDefinition"),
                                              [] { return new DgnFileDefinition(); });
}

} // namespace norvia::drawings
