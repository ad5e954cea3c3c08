#pragma once
// One file (or in-memory data set) the OGR provider opens: its path, the
// codec of its attribute text, a coordinate system for data that has none
// and whether it is a temporary in-memory set. Stored under the type name
// "OgrFileDefinition"; the codec is stored by name, the coordinate system
// and the temporary flag are not.
//
// The codec is never null. It starts from the path: Windows-1251 for no
// path, the declared code page for shapefiles (".cpg", else the DBF's
// language byte, else Windows-1251), the detected one for GeoJSON (else
// UTF-8), UTF-8 for everything else.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/Definitions.h>
#include <norvia/geometry/CoordSystemFwd.h>

class QTextCodec;

namespace norvia {

class NORVIA_OGR_EXPORT OgrFileDefinition : public dp::FileDefinition
{
public:
    static const QString TypeName;

    explicit OgrFileDefinition(const QString &path);
    // Only the path of other counts; the codec follows the path.
    explicit OgrFileDefinition(const dp::FileDefinition &other);
    // A temporary in-memory data set with a new name on every call.
    static OgrFileDefinition memory();

    QString class_id() const override { return TypeName; }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    // A missing or unknown "Encoding" keeps the codec the definition had.
    void load(serialization::InputArchive &archive, quint16 version) override;

    QTextCodec *codec() const { return m_codec; }
    // Null changes nothing.
    void setCodec(QTextCodec *codec);
    // A name Qt does not know changes nothing.
    void setCodecByName(const char *name);

    // Shared, not copied, by clones.
    const cs::CoordSystemPtr &defaultCoordSystem() const { return m_defaultCoordSystem; }
    void setDefaultCoordSystem(const cs::CoordSystemPtr &system) { m_defaultCoordSystem = system; }

    bool isTemporary() const { return m_temporary; }

    // The codec for a path by the rules above.
    static QTextCodec *codecForPath(const QString &path);

private:
    QTextCodec *m_codec;
    bool m_temporary = false;
    cs::CoordSystemPtr m_defaultCoordSystem;
};

} // namespace norvia
