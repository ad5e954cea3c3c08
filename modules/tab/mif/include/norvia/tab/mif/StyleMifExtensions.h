#pragma once
// The MIF style clauses of the TAB family: Pen, Brush, Symbol and Font
// become line, fill, symbol and text styles. They read only; the clauses of
// MIF output come from elsewhere.

#include <norvia/mif/MifExtension.h>
#include <norvia/mif/MifParser.h>

#include <QColor>

#include <memory>

namespace norvia {
class FontSymbolStyle;
}

namespace norvia::geometry {

// The 32-bit colour of a clause number: negative or not finite is 0xFFFFFFFF,
// [0, 1) a grey with alpha 0xFF, anything else the low 32 bits of its integer part.
unsigned int mifColor(double value);
// The opaque RGB colour of mifColor.
QColor mifQColor(double value);

// The one argument of a Symbol clause: three to six values in a list, or an
// invalid value when they cannot be read.
QVariant readSymbolArguments(QStringView &text, const MifParser &parser, const MifSetup &setup);

// A font symbol; an empty family is the system's symbol font.
std::shared_ptr<FontSymbolStyle> makeFontSymbolStyle(int code, const QColor &color, double size, const QString &family,
                                                     unsigned int style, double rotation);

class StyleMifExtension : public MifExtension
{
    Q_OBJECT
public:
    using MifExtension::MifExtension;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;

protected:
    void enter(MifTries &tries, std::initializer_list<const char *> keywords,
               std::initializer_list<MifSentence> sentences) const;
};

class LineStyleMifExtension : public StyleMifExtension
{
    Q_OBJECT
public:
    using StyleMifExtension::StyleMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
};

class FillStyleMifExtension : public StyleMifExtension
{
    Q_OBJECT
public:
    using StyleMifExtension::StyleMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
};

class SymbolStyleMifExtension : public StyleMifExtension
{
    Q_OBJECT
public:
    using StyleMifExtension::StyleMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
};

class TextStyleMifExtension : public StyleMifExtension
{
    Q_OBJECT
public:
    using StyleMifExtension::StyleMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
};

} // namespace norvia::geometry
