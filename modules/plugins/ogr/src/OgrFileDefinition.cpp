/*
 * Describes a file opened through OGR together with the text codec for its attributes. The codec
 * is first guessed from the path, can be replaced by the setters, and is archived by name after
 * the base class data. Saving and loading must keep the same order of blocks. The setters ignore
 * null or unknown codecs, so a usable one is not lost.
 */
#include <norvia/ogr/OgrFileDefinition.h>

#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/dp/MemoryFileName.h>
#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Values.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>

#include <QTextCodec>

namespace norvia {

const QString OgrFileDefinition::TypeName = QStringLiteral("OgrFileDefinition");

namespace {

QTextCodec *windows1251()
{
    return QTextCodec::codecForName("Windows-1251");
}

QTextCodec *utf8()
{
    return QTextCodec::codecForName("UTF-8");
}

} // namespace

// Picks the codec by suffix: shapefiles use their declared encoding or else Windows-1251, JSON
// files the detected one or else UTF-8, and other files UTF-8. For example, "roads.gml" gives
// UTF-8, while an empty path gives Windows-1251.
QTextCodec *OgrFileDefinition::codecForPath(const QString &path)
{
    if (path.isEmpty())
        return windows1251();
    const QFileInfo file(path);
    if (utils::hasSuffix(file, QStringList{QStringLiteral("shp"), QStringLiteral("shz")})) {
        QTextCodec *codec = QTextCodec::codecForMib(ShpExportTarget::getShapeEncoding(file, 2251));
        return codec ? codec : windows1251();
    }
    if (utils::hasSuffix(file, QStringList{QStringLiteral("json"), QStringLiteral("geojson")})) {
        QTextCodec *codec = utils::codecForTextFile(path);
        return codec ? codec : utf8();
    }
    return utf8();
}

OgrFileDefinition::OgrFileDefinition(const QString &path) : dp::FileDefinition(path), m_codec(codecForPath(path)) {}

// Guesses the codec again from the path, whereas clone copies the codec already chosen.
OgrFileDefinition::OgrFileDefinition(const dp::FileDefinition &other) : OgrFileDefinition(other.path()) {}

OgrFileDefinition OgrFileDefinition::memory()
{
    OgrFileDefinition definition(dp::randomMemoryFileName());
    definition.m_temporary = true;
    return definition;
}

std::shared_ptr<dp::DataSourceDefinition> OgrFileDefinition::clone() const
{
    return std::make_shared<OgrFileDefinition>(*this);
}

void OgrFileDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    archive.openBase(QStringLiteral("FileDefinition"));
    try {
        archive.saveVersion(0);
        dp::FileDefinition::save(archive, 0);
    } catch (const std::logic_error &) {
        // The base block is closed before the rethrow so that the archive's nesting stays
        // balanced; the original error travels inside the new one.
        archive.closeBase();
        std::throw_with_nested(serialization::OutputArchiveException(QStringLiteral("FileDefinition")));
    }
    archive.closeBase();
    const QByteArray name = m_codec->name();
    serialization::saveItem(archive, {"Encoding", 1}, name.isNull() ? QString() : QString::fromLatin1(name));
}

void OgrFileDefinition::load(serialization::InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("FileDefinition"));
    dp::FileDefinition::load(archive, archive.loadVersion());
    archive.closeBase();
    QString name;
    serialization::loadItem(archive, {"Encoding", 1}, name);
    // An empty or unknown name leaves the codec this object had before loading.
    setCodecByName(name.toLatin1().constData());
    // State from before the load must not survive it: the result is not temporary and has no
    // default coordinate system.
    m_temporary = false;
    m_defaultCoordSystem.reset();
}

void OgrFileDefinition::setCodec(QTextCodec *codec)
{
    if (codec)
        m_codec = codec;
}

void OgrFileDefinition::setCodecByName(const char *name)
{
    if (name && *name)
        setCodec(QTextCodec::codecForName(name));
}

} // namespace norvia
