#pragma once
// Reads MIF object clauses with the programs that extensions entered into
// a pair of case-insensitive keyword tries, and writes token lists as text.

#include <norvia/mif/MifTypes.h>

#include <QStringList>

namespace norvia::geometry {

class MifParser
{
public:
    MifParser();

    // Enters the extension's keywords; answers its type names. The
    // extension must outlive the parser.
    QStringList addExtension(const MifExtension &extension);
    const MifTries &tries() const { return m_tries; }

    // One object clause at the start of the text (after blanks and line
    // ends), consumed. Throws MifParseError for text it cannot read, an
    // unknown clause among them.
    SerializableArray readObject(QStringView &text, const MifSetup &setup) const;
    // True when only blanks and line ends are left.
    static bool atEnd(QStringView text);

    // One value of the kind at the start of the text (blanks and line ends
    // before it skipped). On success consumes it and sets *ok; otherwise
    // leaves the text as it was and answers an invalid value. `separator`
    // ends an unquoted string as a blank does. Kinds Style and SubClause read
    // a whole nested clause (sub-clauses from the program's sub-trie).
    QVariant readValue(int kind, QStringView &text, const MifProgram &program, const MifSetup &setup,
                       QChar separator, bool *ok = nullptr) const;
    // Consumes blanks and the separator; false (text unchanged) when the
    // separator does not come next.
    static bool readDelimiter(QStringView &text, QChar separator);
    static void skipBlanks(QStringView &text);

    // The text of a token list: numbers in their shortest round-trip form,
    // strings quoted with line ends, backslashes and quotes escaped.
    static QString write(const MifTokens &tokens);
    // A string as the MIF form quotes it, and back.
    static QString quote(const QString &text);

private:
    SerializableArray readClause(QStringView &text, const MifProgram &program, const MifSetup &setup,
                                 bool inParentheses) const;
    const MifProgram *matchKeyword(QStringView text, const MifTrie &trie, size_t &length, bool styleClause) const;

    MifTries m_tries;
};

} // namespace norvia::geometry
