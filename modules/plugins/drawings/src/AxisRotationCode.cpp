/*
 * Turns a four-character orientation, three axis letters and a digit of quarter turns, into the
 * matrix from world to view plane, and keeps it in JSON under "axis". JSON input must pass
 * isValid() first. fromString() checks only the length, so a wrong or repeated letter given to it
 * directly surfaces later, as an exception from worldToViewplaneMatrix().
 */
#include <norvia/drawings/AxisRotationCode.h>

#include <norvia/drawings/VectorMath.h>

#include <QCoreApplication>

#include <stdexcept>

namespace norvia::drawings {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("AxisRotationCode", text);
}

[[noreturn]] void throwBadAxis(char c)
{
    throw std::logic_error(
        translated(QT_TRANSLATE_NOOP("AxisRotationCode", "Некорректное обозначение координатной оси %1"))
            .arg(QLatin1Char(c))
            .toStdString());
}

} // namespace

bool AxisRotationCode::isValid(const QString &text)
{
    if (text.size() != 4)
        return false;
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const QChar c = text.at(i).toUpper();
        if (c != QLatin1Char('X') && c != QLatin1Char('Y') && c != QLatin1Char('Z'))
            return false;
        // X, Y and Z give 0, 1 and 2. The letter is already in upper case, so "XxZ0" counts as a
        // repeated axis and is refused.
        const int axis = c.unicode() - 'X';
        if (seen[axis])
            return false;
        seen[axis] = true;
    }
    return text.at(3) >= QLatin1Char('0') && text.at(3) <= QLatin1Char('3');
}

AxisRotationCode AxisRotationCode::fromString(const QString &text)
{
    if (text.size() != 4) {
        const QString length = text.size() < 4
            ? translated(QT_TRANSLATE_NOOP("AxisRotationCode", "Недостаточная длина строки '%1'")).arg(text)
            : translated(QT_TRANSLATE_NOOP("AxisRotationCode", "Слишком длинная строка '%1...'")).arg(text.left(5));
        throw std::logic_error(
            QStringLiteral("%1. %2.")
                .arg(length, translated(QT_TRANSLATE_NOOP("AxisRotationCode", "Должно быть 4 символа")))
                .toStdString());
    }
    AxisRotationCode code;
    for (int i = 0; i < 4; ++i) {
        const ushort unicode = text.at(i).unicode();
        // A character beyond Latin-1 becomes NUL, which decodeAxisVectorFromChar() rejects as an
        // axis letter.
        code.m_chars[std::size_t(i)] = unicode > 255 ? '\0' : char(unicode);
    }
    return code;
}

QString AxisRotationCode::toString() const
{
    return QString::fromLatin1(m_chars.data(), int(m_chars.size()));
}

vmath::vec3<double> decodeAxisVectorFromChar(char c)
{
    switch (c) {
    case 'X': return {1, 0, 0};
    case 'Y': return {0, 1, 0};
    case 'Z': return {0, 0, 1};
    case 'x': return {-1, 0, 0};
    case 'y': return {0, -1, 0};
    case 'z': return {0, 0, -1};
    default: throwBadAxis(c);
    }
}

vmath::mat4<double> worldToViewplaneMatrix(const AxisRotationCode &code)
{
    vmath::vec3<double> axes[3];
    for (int j = 0; j < 3; ++j) {
        axes[j] = decodeAxisVectorFromChar(code.at(j));
        // Setting bit 0x20 folds the case, so 'X' and 'x' are one axis. Two columns along the same
        // axis would make the matrix singular and its inverse unusable.
        for (int earlier = 0; earlier < j; ++earlier)
            if ((code.at(earlier) | 0x20) == (code.at(j) | 0x20))
                throwBadAxis(code.at(j));
    }
    vmath::mat4<double> a;
    // Column j is the world direction of view axis j, so this matrix leads from view to world and
    // the result needs the inverse. With "XZy0" the world point (1, 2, 3) lands at (1, 3, -2).
    for (int j = 0; j < 3; ++j) {
        a.m[0][j] = axes[j].x;
        a.m[1][j] = axes[j].y;
        a.m[2][j] = axes[j].z;
    }
    const vmath::mat4<double> r = vmath::rotation({0, 0, 1}, (code.at(3) - '0') * 90.0);
    return vmath::inverse(a * r);
}

bool readAxisRotationCode(const QJsonObject &object, AxisRotationCode &code)
{
    // A missing or non-string "axis" reads as an empty text, fails the check and leaves code
    // untouched.
    const QString text = object.value(QStringLiteral("axis")).toString();
    if (!AxisRotationCode::isValid(text))
        return false;
    code = AxisRotationCode::fromString(text);
    return true;
}

void writeAxisRotationCode(QJsonObject &object, const AxisRotationCode &code)
{
    object.insert(QStringLiteral("axis"), code.toString());
}

} // namespace norvia::drawings
