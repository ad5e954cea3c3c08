#pragma once
// The vocabulary of the MIF parser framework: argument kinds, the programs
// that say how a clause's arguments are read, the keyword tries and the
// token lists of writing.

#include <norvia/geometry/SerializableVariant.h>
#include <norvia/mif/TrieUTF16.h>

#include <QChar>
#include <QList>
#include <QStringView>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace norvia::geometry {

class MifExtension;
class MifParser;

namespace MifCommand {
enum Command : int {
    LineBreak = 0, // writing only: the next token starts a new line
    Integer = 1,
    Number = 2,
    String = 5,   // quoted text (or, with an own reader, the reader's value)
    Word = 6,     // always read by an own reader
    Style = 7,    // a nested style clause: keyword of trie 1 and its arguments in parentheses
    SubClause = 8, // a keyword of the program's own sub-trie and its arguments
    Color = 9,    // a number
    Keyword = 10, // writing only
};
constexpr int Optional = 0x10;
} // namespace MifCommand

// The settings of one parse or write.
struct MifSetup
{
    QChar delimiter = QLatin1Char(','); // between the values of a MID record
    QChar separator = QLatin1Char(','); // between the arguments of a style clause
};

// Reads an argument of its own: consumes what it reads from the text and
// answers the value, or an invalid QVariant when it cannot read it.
using MifReader = std::function<QVariant(QStringView &text, const MifParser &parser, const MifSetup &setup)>;

// One argument of a clause.
struct MifSentence
{
    // `command` is a MifCommand::Command, optionally or'ed with MifCommand::Optional.
    MifSentence(int commandBits, MifReader valueReader = {})
        : command(MifCommand::Command(commandBits & ~MifCommand::Optional)),
          optional((commandBits & MifCommand::Optional) != 0), reader(std::move(valueReader))
    {
    }

    MifCommand::Command command;
    bool optional;
    MifReader reader;
};

struct MifProgram;
using MifTrie = utils::TrieUTF16<MifProgram, Qt::CaseInsensitive>;
// Index 0: object clauses; index 1: style clauses.
using MifTries = std::array<MifTrie, 2>;

// The program of one keyword: who casts the values, the arguments in
// order, and the keywords of its sub-clauses (none when empty).
struct MifProgram
{
    explicit MifProgram(const MifExtension *owner = nullptr) : extension(owner) {}
    MifProgram(const MifExtension *owner, std::initializer_list<MifSentence> arguments,
               std::shared_ptr<const MifTrie> subClauses = {})
        : extension(owner), sentences(arguments), subTrie(std::move(subClauses))
    {
    }

    const MifExtension *extension;
    QVector<MifSentence> sentences;
    std::shared_ptr<const MifTrie> subTrie;
};

// Writing: pairs of kind (Keyword, String, Number, LineBreak) and value.
using MifToken = std::pair<MifCommand::Command, QVariant>;
using MifTokens = QVector<MifToken>;

// A MIF text that cannot be read; `line` is 1-based (0 when not known yet).
class MifParseError : public std::runtime_error
{
public:
    MifParseError(const QString &message, qsizetype remaining, int line = 0);

    QString message() const { return m_message; }
    // Characters of the text that were left when the error was found.
    qsizetype remaining() const { return m_remaining; }
    int line() const { return m_line; }

private:
    QString m_message;
    qsizetype m_remaining;
    int m_line;
};

} // namespace norvia::geometry
