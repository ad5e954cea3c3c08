#pragma once
// The view orientation of a drawing: four characters, the world axes that
// become the view's right, up and towards-the-viewer axes (X, Y, Z or
// x, y, z for the negative ones) and a digit of quarter turns. "XYZ0"
// looks from above. Stored in file definitions, JSON definitions (key
// "axis") and drawing TAB files.

#include <tesquo/vmath.h>

#include <QJsonObject>
#include <QString>

#include <array>

namespace norvia::drawings {

class AxisRotationCode
{
public:
    AxisRotationCode() = default;

    // Four characters: each of X, Y and Z once in either case, then 0 to 3.
    static bool isValid(const QString &text);
    // Any four characters (one above 255 becomes byte 0); std::logic_error
    // for another length. Stored files come through here.
    static AxisRotationCode fromString(const QString &text);
    QString toString() const;
    char at(int index) const { return m_chars[std::size_t(index)]; }

    bool operator==(const AxisRotationCode &other) const { return m_chars == other.m_chars; }
    bool operator!=(const AxisRotationCode &other) const { return !(*this == other); }

private:
    std::array<char, 4> m_chars{{'X', 'Y', 'Z', '0'}};
};

// X (1,0,0) ... z (0,0,-1); std::logic_error for another character.
vmath::vec3<double> decodeAxisVectorFromChar(char c);
// World to view plane; std::logic_error for a character that names no axis
// and for a code that names one axis twice (its matrix would be singular).
vmath::mat4<double> worldToViewplaneMatrix(const AxisRotationCode &code);

// The "axis" value when it is a valid code: stored into code, true;
// otherwise code stays as it was and the answer is false.
bool readAxisRotationCode(const QJsonObject &object, AxisRotationCode &code);
void writeAxisRotationCode(QJsonObject &object, const AxisRotationCode &code);

} // namespace norvia::drawings
