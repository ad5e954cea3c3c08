/*
 * Parses MIF text into objects and writes tokens back as text. Extensions fill two keyword tries,
 * the first for object clauses and the second for style clauses; a match yields a MifProgram that
 * lists the arguments. readObject() matches the keyword, readClause() walks the program's
 * sentences, and readValue() reads one argument, calling readClause() again for a nested clause.
 * The extension's cast() finally turns the values into objects. The text view passed by reference
 * is the cursor, and errors carry the length of text still unread.
 */
#include <norvia/mif/MifExtension.h>
#include <norvia/mif/MifParser.h>

#include <norvia/utils/ToString.h>

#include <cmath>

namespace norvia::geometry {

namespace {

// Collections nest object clauses; this bounds the depth on hostile input.
constexpr int maxNesting = 16;
// Counted per thread, so parsers working in parallel do not use up each other's depth.
thread_local int nesting = 0;

struct NestingGuard
{
    explicit NestingGuard(qsizetype remaining)
    {
        // Sixteen levels pass and the seventeenth throws. A constructor that throws gets no
        // destructor call, so the count is taken back here.
        if (++nesting > maxNesting) {
            --nesting;
            throw MifParseError(QStringLiteral("Clauses nested too deeply"), remaining);
        }
    }
    ~NestingGuard() { --nesting; }
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
        || c == QChar(0x0c) || c == QChar(0x0b);
}

// Serves the error messages; the cut at 40 characters keeps a long run of text out of them.
QString wordAt(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && !isBlank(text[n]) && n < 40)
        ++n;
    return text.left(n).toString();
}

// The longest number at the start of the text: sign, digits, point, exponent.
qsizetype numberLength(QStringView text, bool integer)
{
    // Returns 0 when there is no number. "-1.5e3," gives 6, ".5" gives 2 and "12abc" gives 0.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    // isDigit() also accepts the digits of other scripts, so the range is limited to ASCII.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (!integer && i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (!integer && i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        // Looks ahead with j, so that an exponent without digits is not taken: for "2e+" i stays
        // at the "e", and the word test below then rejects the number.
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            ++j;
        qsizetype expDigits = 0;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    // A number runs up to a blank, a separator or a parenthesis, never into a word.
    if (i < text.size() && isWordChar(text[i]))
        return 0;
    return i;
}

// Moves the text on only after success; otherwise it returns an invalid value and leaves the text
// alone.
QVariant readNumber(QStringView &text, bool integer)
{
    const qsizetype n = numberLength(text, integer);
    if (n == 0)
        return {};
    const QString digits = text.left(n).toString();
    bool ok = false;
    QVariant value;
    if (integer) {
        const qlonglong v = digits.toLongLong(&ok);
        // Values beyond int stay exact as qlonglong: 5 comes back as int, 3000000000 as qlonglong.
        // A number too long even for that is unreadable.
        if (ok)
            value = (v >= INT_MIN && v <= INT_MAX) ? QVariant(int(v)) : QVariant(v);
    } else {
        const double v = digits.toDouble(&ok);
        // An overflow such as 1e999 counts as unreadable instead of becoming infinity.
        ok = ok && std::isfinite(v);
        if (ok)
            value = v;
    }
    if (!ok)
        return {};
    text = text.mid(n);
    return value;
}

// Reads a bare word or a quoted string. An invalid value means failure, whereas "" in quotes is a
// valid empty string. The text moves on only after success.
QVariant readString(QStringView &text, QChar separator)
{
    if (text.isEmpty())
        return {};
    if (text[0] != QLatin1Char('"')) {
        qsizetype n = 0;
        while (n < text.size() && !isBlank(text[n]) && text[n] != separator && text[n] != QLatin1Char(')')
               && text[n] != QLatin1Char('('))
            ++n;
        if (n == 0)
            return {};
        const QString word = text.left(n).toString();
        text = text.mid(n);
        return word;
    }
    QString result;
    qsizetype i = 1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            // A doubled quote stands for one: "a""b" gives a"b.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                result += c;
                ++i;
                continue;
            }
            break;
        }
        if (c == QLatin1Char('\n'))
            return {}; // a string never runs over a line end
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n')) {
                result += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\') || next == QLatin1Char('"')) {
                result += next;
                ++i;
                continue;
            }
        }
        result += c;
    }
    if (i >= text.size())
        return {}; // no closing quote
    text = text.mid(i + 1);
    return result;
}

QString numberText(const QVariant &v)
{
    if (v.type() == QVariant::Int || v.type() == QVariant::LongLong || v.type() == QVariant::UInt)
        return v.toString();
    return utils::toString(v.toDouble());
}

} // namespace

// The line goes into what() only when it is above 0. m_message keeps the bare text, so the error
// can be built again once the line is known.
MifParseError::MifParseError(const QString &message, qsizetype remaining, int line)
    : std::runtime_error((line > 0 ? QStringLiteral("MIF line %1: %2").arg(line).arg(message) : message).toStdString()),
      m_message(message), m_remaining(remaining), m_line(line)
{
}

MifParser::MifParser() = default;

QStringList MifParser::addExtension(const MifExtension &extension)
{
    return extension.fillTrie(m_tries);
}

void MifParser::skipBlanks(QStringView &text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    text = text.mid(i);
}

// Works on its own copy of the view; the caller's position does not move.
bool MifParser::atEnd(QStringView text)
{
    skipBlanks(text);
    return text.isEmpty();
}

// When the separator is missing the text stays put, skipped blanks included.
bool MifParser::readDelimiter(QStringView &text, QChar separator)
{
    QStringView rest = text;
    skipBlanks(rest);
    if (rest.isEmpty() || rest[0] != separator)
        return false;
    text = rest.mid(1);
    return true;
}

// Does not move the text; the caller skips the given length, which has a meaning only if a program
// is returned.
const MifProgram *MifParser::matchKeyword(QStringView text, const MifTrie &trie, size_t &length, bool styleClause) const
{
    const MifProgram *program = trie.longestPrefix(text, length, [](QChar c) { return !isWordChar(c); });
    if (!program || !styleClause)
        return program;
    // A style clause is its keyword and a parenthesis; "Line 0 0 1 1" is an
    // object clause even though "Line" names a pen too.
    QStringView rest = text.mid(qsizetype(length));
    skipBlanks(rest);
    return !rest.isEmpty() && rest[0] == QLatin1Char('(') ? program : nullptr;
}

// Reads one argument. If none is found it returns an invalid value with ok false and leaves the
// text where it was, so the caller can try another kind. Once a nested keyword has matched,
// though, an error in that clause throws.
QVariant MifParser::readValue(int kind, QStringView &text, const MifProgram &program, const MifSetup &setup,
                              QChar separator, bool *ok) const
{
    if (ok)
        *ok = false;
    QStringView rest = text;
    skipBlanks(rest);
    QVariant value;
    // Optional is a flag within the kind and is masked out before the comparison.
    switch (kind & ~MifCommand::Optional) {
    case MifCommand::Integer:
        value = readNumber(rest, true);
        break;
    case MifCommand::Number:
    case MifCommand::Color:
        value = readNumber(rest, false);
        break;
    case MifCommand::String:
        value = readString(rest, separator);
        break;
    case MifCommand::Style:
    case MifCommand::SubClause: {
        const bool style = (kind & ~MifCommand::Optional) == MifCommand::Style;
        // Styles are shared by all programs, while sub-clauses come from the program's own trie,
        // which may be absent.
        const MifTrie *trie = style ? &m_tries[1] : program.subTrie.get();
        size_t length = 0;
        const MifProgram *clause = trie ? matchKeyword(rest, *trie, length, style) : nullptr;
        if (!clause)
            break;
        rest = rest.mid(qsizetype(length));
        SerializableArray objects = readClause(rest, *clause, setup, style);
        // A style is the second object of the array and a sub-clause the first. If the array is
        // too short the value holds a null pointer, which is still valid and so counts as read.
        const size_t index = style ? 1 : 0;
        if (objects.size() > index)
            value = QVariant::fromValue(objects[index]);
        else
            value = QVariant::fromValue(serialization::SerializablePtr());
        break;
    }
    default:
        throw std::logic_error("MifParser::readValue: this kind of argument needs a reader of its own");
    }
    if (!value.isValid())
        return value;
    text = rest;
    if (ok)
        *ok = true;
    return value;
}

// The text starts right behind the keyword. Without parentheses blanks part the arguments; with
// them the setup's separator does. On return the text stands behind the clause and the result is
// not empty; failures throw.
SerializableArray MifParser::readClause(QStringView &text, const MifProgram &program, const MifSetup &setup,
                                        bool inParentheses) const
{
    NestingGuard guard(text.size());
    if (!program.extension)
        throw MifParseError(QStringLiteral("The clause has no extension to read it"), text.size());
    if (inParentheses) {
        skipBlanks(text);
        text = text.mid(1); // the parenthesis matchKeyword found
    }
    QList<QVariant> values;
    const auto &sentences = program.sentences;
    for (int i = 0; i < sentences.size();) {
        const MifSentence &s = sentences[i];
        const bool clauseKind = s.command == MifCommand::Style || s.command == MifCommand::SubClause;
        // Inside parentheses nested clauses go by position like other arguments, with separators
        // between them.
        if (clauseKind && !inParentheses) {
            // A run of nested clauses comes in any order: each clause takes
            // the first free place of its kind.
            int end = i;
            while (end < sentences.size()
                   && (sentences[end].command == MifCommand::Style || sentences[end].command == MifCommand::SubClause))
                ++end;
            // For the places Style, Style, SubClause and a text with the sub-clause first, the
            // places are filled in the order 2, 0, 1, yet the values are handed on in the order 0,
            // 1, 2.
            QVector<QVariant> run(end - i);
            QVector<bool> filled(end - i, false);
            for (;;) {
                int place = -1;
                QVariant value;
                // Style is tried first but needs a parenthesis, so a keyword that is in both tries
                // and has none falls through to the sub-clause.
                for (int kind : {int(MifCommand::Style), int(MifCommand::SubClause)}) {
                    int free = -1;
                    for (int k = i; k < end; ++k)
                        if (!filled[k - i] && sentences[k].command == kind) {
                            free = k;
                            break;
                        }
                    if (free < 0)
                        continue;
                    bool ok = false;
                    value = readValue(kind, text, program, setup, setup.separator, &ok);
                    if (ok) {
                        place = free;
                        break;
                    }
                }
                // Nothing matched or no place is free. Each earlier turn filled one place, so the
                // loop ends, and failed attempts have not moved the text.
                if (place < 0)
                    break;
                run[place - i] = value;
                filled[place - i] = true;
            }
            for (int k = i; k < end; ++k) {
                if (!filled[k - i] && !sentences[k].optional)
                    throw MifParseError(QStringLiteral("A clause is missing after \"%1\"").arg(wordAt(text)), text.size());
                // A missing optional clause adds an invalid value, which keeps the later values in
                // their places for cast().
                values.append(run[k - i]);
            }
            i = end;
            continue;
        }
        // No separator stands before the first argument. Later optional ones may be left off at
        // the end: with three numbers, the last optional, "(1, 2)" gives 1, 2 and an invalid
        // value.
        if (inParentheses && i > 0 && !readDelimiter(text, setup.separator)) {
            if (!s.optional)
                throw MifParseError(QStringLiteral("\"%1\" expected").arg(setup.separator), text.size());
            values.append(QVariant());
            ++i;
            continue;
        }
        QVariant value;
        if (s.reader) {
            // The reader gets a copy, so an optional argument it cannot read leaves the text
            // untouched.
            QStringView rest = text;
            skipBlanks(rest);
            value = s.reader(rest, *this, setup);
            if (value.isValid())
                text = rest;
            else if (!s.optional) // where the reader stopped
                throw MifParseError(QStringLiteral("Cannot read the argument at \"%1\"").arg(wordAt(rest)), rest.size());
        } else if (s.command == MifCommand::Word) {
            throw std::logic_error("MifParser: a word argument needs a reader of its own");
        } else {
            // Outside parentheses the setup's separator has no meaning, so a bare string such as
            // a,b is read as one word.
            value = readValue(s.command, text, program, setup, inParentheses ? setup.separator : QChar(' '));
        }
        // An empty optional place is fine: in "(1,,3)" the second number is invalid and the third
        // is still 3.
        if (!value.isValid() && !s.optional)
            throw MifParseError(QStringLiteral("Cannot read the argument at \"%1\"").arg(wordAt(text)), text.size());
        values.append(value);
        ++i;
    }
    // More arguments than the program has sentences also end up here, as a separator where the
    // parenthesis is due.
    if (inParentheses) {
        skipBlanks(text);
        if (text.isEmpty() || text[0] != QLatin1Char(')'))
            throw MifParseError(QStringLiteral("\")\" expected at \"%1\"").arg(wordAt(text)), text.size());
        text = text.mid(1);
    }
    // There is exactly one value per sentence, in sentence order, invalid where an optional one is
    // missing.
    SerializableArray objects = program.extension->cast(values);
    if (objects.empty())
        throw MifParseError(QStringLiteral("The arguments do not make a clause"), text.size());
    return objects;
}

// Reads one object and stops behind it, so repeated calls, with atEnd() between them, go through a
// longer text.
SerializableArray MifParser::readObject(QStringView &text, const MifSetup &setup) const
{
    skipBlanks(text);
    if (text.isEmpty())
        throw MifParseError(QStringLiteral("An object clause expected at the end of the text"), 0);
    size_t length = 0;
    const MifProgram *program = matchKeyword(text, m_tries[0], length, false);
    if (!program)
        throw MifParseError(QStringLiteral("Unknown clause \"%1\"").arg(wordAt(text)), text.size());
    text = text.mid(qsizetype(length));
    return readClause(text, *program, setup, false);
}

// The counterpart of readString(): a"b becomes "a""b". Line ends must be escaped because
// readString() rejects a raw one. Carriage returns are dropped and do not come back on reading.
QString MifParser::quote(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            result += QStringLiteral("\\n");
        else if (c == QLatin1Char('\\'))
            result += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            result += QStringLiteral("\"\"");
        else if (c != QLatin1Char('\r'))
            result += c;
    }
    return result + QLatin1Char('"');
}

QString MifParser::write(const MifTokens &tokens)
{
    QString result;
    bool lineStart = true;
    MifCommand::Command previous = MifCommand::LineBreak;
    for (const MifToken &token : tokens) {
        if (token.first == MifCommand::LineBreak) {
            result += QLatin1Char('\n');
            lineStart = true;
            previous = token.first;
            continue;
        }
        // A keyword after values begins a clause of its own on a new line.
        if (token.first == MifCommand::Keyword && !lineStart && previous != MifCommand::Keyword) {
            result += QStringLiteral("\n  ");
            lineStart = true;
        }
        if (!lineStart)
            result += QLatin1Char(' ');
        switch (token.first) {
        case MifCommand::String: result += quote(token.second.toString()); break;
        case MifCommand::Keyword: result += token.second.toString(); break;
        // All other kinds are written as numbers, so a value that does not convert comes out as
        // zero.
        default: result += numberText(token.second); break;
        }
        lineStart = false;
        previous = token.first;
    }
    return result;
}

} // namespace norvia::geometry
