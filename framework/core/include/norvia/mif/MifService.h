#pragma once
// Geometries as MIF text: one clause in a string, or the objects of a MIF
// file. The service knows the plain kinds; further clauses (the TAB
// family's kinds and the style clauses) come from registered extensions.

#include <norvia/geometry/Geometry.h>
#include <norvia/mif/MifParser.h>

#include <memory>
#include <vector>

namespace norvia::geometry {

// What a MIF file holds as far as the objects need it.
struct MifDocument
{
    int version = 0;
    QString charset;
    QChar delimiter = QLatin1Char('\t');
    QString coordSys; // the clause after its keyword, as written; empty when there is none
    QStringList columns; // the column definitions, one line each
    std::vector<SerializableArray> objects; // element 0 empty for a None object
};

class MifService
{
public:
    MifService();
    ~MifService();
    MifService(const MifService &) = delete;
    MifService &operator=(const MifService &) = delete;

    // The extension must outlive the service; registering happens before
    // the service is shared between threads. Answers the type names.
    QStringList registerExtension(const MifExtension &extension);
    const MifParser &parser() const { return m_parser; }

    // The geometry of the first object clause of the text (null for None).
    // Throws MifParseError, with the line counted in the text.
    GeometryPtr load(const QString &text, const MifSetup &setup = {}) const;
    SerializableArray loadObject(const QString &text, const MifSetup &setup = {}) const;

    // The clause of the objects from the first extension that writes them;
    // throws err::UnsupportedOperation when none does.
    QString save(const SerializableArray &objects, const MifSetup &setup = {}) const;
    QString save(const GeometryConstPtr &geometry, const MifSetup &setup = {}) const;

    // A whole MIF file: its header and every object. The text is decoded
    // with the code page the Charset line names.
    MifDocument readFile(const QString &path) const;
    MifDocument readDocument(const QString &text) const;

private:
    MifParser m_parser;
    std::vector<std::unique_ptr<MifExtension>> m_plainKinds;
    std::vector<const MifExtension *> m_extensions;
};

} // namespace norvia::geometry
