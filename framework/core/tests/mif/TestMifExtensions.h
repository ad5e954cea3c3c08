/*
 * Supplies small clauses through which the MIF parser's extension points can be tested. An
 * extension's fillTrie() files a program, the list of arguments to read, under its keyword: styles
 * in tries[1], the Text object in tries[0]. The parser reads the arguments by that program and
 * passes the values to cast(), which turns them into objects whose text a test can compare. Both
 * serialize() methods return nothing, so these clauses serve reading alone.
 */
#pragma once
// Clauses that other subsystems plug into the MIF framework, reduced to what
// the framework's tests need: style clauses (Pen, Brush, Symbol, Font) that
// keep their arguments as text, and a Text clause with sub-clauses.

#include <norvia/geometry/PointImpl.h>
#include <norvia/mif/MifExtension.h>
#include <norvia/mif/MifParser.h>

#include <memory>
#include <vector>

namespace norvia::geometry::miftest {

using TextValue = SerializableValue<QString>;

// Every value in a list, invalid ones as "-".
inline QString joined(const QList<QVariant> &values)
{
    // Nested lists are joined by the same function and put in brackets, so the values 1, invalid
    // and the list 2, 3 give "1 - [2 3]". Validity is tested first, so that a missing argument is
    // never taken for a value.
    QStringList parts;
    for (const QVariant &v : values) {
        if (!v.isValid()) {
            parts << QStringLiteral("-");
        } else if (v.userType() == qMetaTypeId<serialization::SerializablePtr>()) {
            // Sub-clauses and styles arrive here as objects. A TextValue shows its text, and an
            // object of another class shows as "obj".
            const auto text = std::dynamic_pointer_cast<TextValue>(v.value<serialization::SerializablePtr>());
            parts << (text ? text->value() : QStringLiteral("obj"));
        } else if (v.userType() == QMetaType::QVariantList) {
            parts << QStringLiteral("[") + joined(v.toList()) + QStringLiteral("]");
        } else {
            parts << v.toString();
        }
    }
    return parts.join(QLatin1Char(' '));
}

// The arguments of a symbol clause, however many: numbers or strings.
inline QVariant readAnyArguments(QStringView &text, const MifParser &parser, const MifSetup &setup)
{
    QVariantList values;
    // Works on a copy of the view and moves the caller's `text` only after the whole list has been
    // read. On failure the caller gets an invalid value and its position is unchanged.
    QStringView rest = text;
    do {
        bool ok = false;
        // A number is tried first and a string second, so "bla",0,1,2 gives one string and three
        // numbers. At least one value is required, and after a separator another must follow.
        QVariant v = parser.readValue(MifCommand::Number, rest, MifProgram(), setup, setup.separator, &ok);
        if (!ok)
            v = parser.readValue(MifCommand::String, rest, MifProgram(), setup, setup.separator, &ok);
        if (!ok)
            return {};
        values << v;
    } while (MifParser::readDelimiter(rest, setup.separator));
    text = rest;
    return values;
}

// A style clause described by its keyword and argument list alone, so one class serves for all the
// styles below.
class TestStyleExtension : public MifExtension
{
public:
    TestStyleExtension(const QString &keyword, QVector<MifSentence> sentences)
        : m_keyword(keyword), m_sentences(std::move(sentences))
    {
    }

    QStringList fillTrie(MifTries &tries) const override
    {
        MifProgram program(this);
        program.sentences = m_sentences;
        tries[1].insert(m_keyword, program);
        return {m_keyword};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        // Slot 0 is left null because a style brings no geometry. The text goes into slot 1, after
        // the place of the geometry.
        return {nullptr, std::make_shared<TextValue>(m_keyword + QLatin1Char('(') + joined(values) + QLatin1Char(')'))};
    }
    MifTokens serialize(const SerializableArray &, const MifSetup &) const override { return {}; }

private:
    QString m_keyword;
    QVector<MifSentence> m_sentences;
};

inline std::vector<std::unique_ptr<MifExtension>> makeStyleExtensions()
{
    // A flag combined with an argument type: the argument may be missing and then arrives as an
    // invalid value.
    constexpr int Opt = MifCommand::Optional;
    std::vector<std::unique_ptr<MifExtension>> result;
    result.push_back(std::make_unique<TestStyleExtension>(
        QStringLiteral("Pen"), QVector<MifSentence>{MifCommand::Integer, MifCommand::Integer, MifCommand::Color}));
    result.push_back(std::make_unique<TestStyleExtension>(
        QStringLiteral("Brush"), QVector<MifSentence>{MifCommand::Integer, MifCommand::Color, MifCommand::Color | Opt}));
    // A single argument with its own reader, since the number of symbol arguments is not fixed.
    result.push_back(std::make_unique<TestStyleExtension>(
        QStringLiteral("Symbol"), QVector<MifSentence>{MifSentence(MifCommand::String, &readAnyArguments)}));
    result.push_back(std::make_unique<TestStyleExtension>(
        QStringLiteral("Font"), QVector<MifSentence>{MifCommand::String, MifCommand::Integer, MifCommand::Number,
                                                     MifCommand::Color, MifCommand::Color | Opt}));
    // A Cyrillic alias, matched in any letter case.
    result.push_back(std::make_unique<TestStyleExtension>(
        QStringLiteral("Перо"), QVector<MifSentence>{MifCommand::Integer, MifCommand::Integer, MifCommand::Color}));
    return result;
}

// Text "string" x1 y1 x2 y2 [style] [Angle a] [Justify word]: a point at
// (x1, y1) standing for the text; `last` keeps what the clause carried.
class TestTextExtension : public MifExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        constexpr int Opt = MifCommand::Optional;
        // Angle and Justify are known only inside a Text clause. Each program has one argument,
        // which is how cast() recognises a sub-clause.
        auto sub = std::make_shared<MifTrie>();
        sub->insert(QStringLiteral("Angle"), MifProgram(this, {MifCommand::Number | Opt}));
        sub->insert(QStringLiteral("Justify"), MifProgram(this, {MifCommand::String}));
        // Eight entries, so cast() gets eight values: the string, four coordinates, the style and
        // two sub-clauses. Either sub-clause may fill either of the last two slots, which leaves
        // their order free.
        tries[0].insert(QStringLiteral("Text"),
                        MifProgram(this,
                                   {MifCommand::String, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                                    MifCommand::Number, MifCommand::Style | Opt, MifCommand::SubClause | Opt,
                                    MifCommand::SubClause | Opt},
                                   sub));
        return {QStringLiteral("Text")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        // Called for a sub-clause as well as for the whole clause, told apart by the number of
        // values. One value becomes a TextValue that joined() can print later, with "-" when Angle
        // has no number.
        if (values.size() == 1)
            return {std::make_shared<TextValue>(values[0].isValid() ? values[0].toString() : QStringLiteral("-"))};
        if (values.size() != 8)
            return {};
        text = values[0].toString();
        // Skips the string and the four coordinates, leaving the style and the two sub-clauses.
        rest = joined(values.mid(5));
        return {std::make_shared<PointImpl>(nullptr, values[1].toDouble(), values[2].toDouble())};
    }
    MifTokens serialize(const SerializableArray &, const MifSetup &) const override { return {}; }

    // Mutable because cast() is const, yet has to leave here what it read. Both fields hold the
    // values of the latest complete Text clause.
    mutable QString text;
    mutable QString rest;
};

} // namespace norvia::geometry::miftest
