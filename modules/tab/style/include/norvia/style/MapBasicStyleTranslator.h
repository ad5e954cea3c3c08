#pragma once
// MapBasic style clauses (Pen/Line, Brush, Symbol, Font) from styles of the
// TAB family and back, and the pen width codes of clauses and MAP files.

#include <norvia/style/TorvelTextStyleData.h>

#include <norvia/render/Style.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/render/Units.h>

#include <QCoreApplication>
#include <QFont>
#include <QRegExp>

namespace norvia {

class MapBasicStyleTranslator
{
    Q_DECLARE_TR_FUNCTIONS(MapBasicStyleTranslator)
public:
    explicit MapBasicStyleTranslator(const render::StyleTranslationRules &rules);

    // Null where the style is null or has no clause form.
    QString stringFromStyle(const render::Style *style) const;
    QString stringFromStyle(const std::shared_ptr<render::Style> &style) const;
    QString stringFromStyleSimple(const render::Style *style) const;

    // A new style owned by the caller, or null. A clause that does not read
    // (an invalid pen width among them) is skipped with a warning.
    render::Style *styleFromString(const QString &text) const;
    render::Style *styleFromStringSimple(const QString &text) const;
    render::Style *styleFromStringSimpleImpl(const QString &text, const QRegExp &clause) const;

    // The Font clause of text style data with its Spacing, Justify and Label Line suffixes.
    static QString textStringForStyleData(const TorvelTextStyleData &data);
    // The data of the first Font clause of a text; `ok` untouched without one.
    static TorvelTextStyleData styleDataFromString(const QString &text, bool &ok);

private:
    bool isStrict() const { return m_rules.conformance != 0; }

    render::StyleTranslationRules m_rules;
};

// 0..7 pixels, 11..2047 tenths of a point above 10; std::logic_error for any other code.
render::UnitValue torvelToUnitWidth(int code);
// The code of a width, kept to what reads back: 1..7 pixels, 11..2047 for points.
int unitToTorvelWidth(render::UnitValue width);
// The font of a MIF or MapBasic text: the family at the pixel size of `size` points.
QFont textFontValueForMI(const QString &family, int size);

} // namespace norvia
