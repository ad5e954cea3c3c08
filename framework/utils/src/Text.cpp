/*
 * Independent text helpers: making names and transliterating Cyrillic, finding the codec of a
 * text, formatting sizes and reading simple flags. codecForTextFile() ties the codec part
 * together: it tries the byte order mark, then plain ASCII, then UTF-8, and falls back on
 * defaultCodec(). The tables and codec look-ups are kept in function statics, built on first use.
 */
#include "norvia/utils/Text.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTextCodec>

#include <algorithm>

namespace norvia::utils {

namespace {

const QHash<QChar, QString> &cyrillicToLatin()
{
    static const QHash<QChar, QString> table = [] {
        // Both lists are matched by position, so a letter added to one needs its partner at the
        // same place in the other. The hard and soft signs map to an empty string.
        const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяіїєґў");
        const char *latin[] = {"a", "b", "v", "g", "d", "e", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
                               "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya",
                               "i", "yi", "ye", "g", "u"};
        QHash<QChar, QString> t;
        for (int i = 0; i < letters.size(); ++i)
            t.insert(letters[i], QString::fromLatin1(latin[i]));
        return t;
    }();
    return table;
}

} // namespace

QString conformName(const QString &name)
{
    QString conformed;
    conformed.reserve(name.size() + 1);
    // A leading digit gets an underscore before it: "1st name" becomes "_1st_name". Letters of any
    // script stay, and an empty name stays empty.
    if (!name.isEmpty() && name.front().isDigit())
        conformed += QLatin1Char('_');
    for (const QChar c : name)
        conformed += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QLatin1Char('_');
    return conformed;
}

QString translitString(const QString &text)
{
    const auto &table = cyrillicToLatin();
    QString result;
    result.reserve(text.size() + text.size() / 4);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The table holds small letters only; case is put back below. Characters without an entry
        // are copied as they are.
        const auto found = table.constFind(c.toLower());
        if (found == table.constEnd()) {
            result += c;
            continue;
        }
        QString latin = *found;
        // The empty check covers capital hard and soft signs, which have no first letter to raise.
        if (c.isUpper() && !latin.isEmpty()) {
            // "Жук" -> "Zhuk", but "ЖУК" -> "ZHUK".
            const bool nextUpper = i + 1 < text.size() && text[i + 1].isUpper();
            const bool nextLower = i + 1 < text.size() && text[i + 1].isLower();
            const bool prevUpper = i > 0 && text[i - 1].isUpper();
            // The second condition is for the end of a word: the last letter of "МЯЧ" has no next
            // one but follows a capital, giving "MYACH". A lone "Щ" becomes "Shch".
            if (nextUpper || (prevUpper && !nextLower))
                latin = latin.toUpper();
            else
                latin[0] = latin[0].toUpper();
        }
        result += latin;
    }
    return result;
}

QTextCodec *defaultCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// Qt with ICU asks ICU's alias tables on every look-up by name (a tenth of a
// millisecond each); codecs live as long as the process, and none is added
// at run time, so each name's answer, a missing codec too, is kept.
QTextCodec *codecForName(const QString &name)
{
    const QByteArray key = name.trimmed().toLatin1();
    // A blank name gets no codec and is not stored.
    if (key.isEmpty())
        return nullptr;
    static QMutex lock;
    static QHash<QByteArray, QTextCodec *> known;
    // Held during the look-up too, so two threads cannot change the hash at once.
    QMutexLocker locker(&lock);
    const auto it = known.constFind(key);
    if (it != known.cend())
        return it.value();
    QTextCodec *codec = QTextCodec::codecForName(key);
    known.insert(key, codec);
    return codec;
}

QTextCodec *codecByBom(const QByteArray &data)
{
    // Qt answers its fallback when there is no mark.
    QTextCodec *none = nullptr;
    return QTextCodec::codecForUtfText(data, none);
}

bool isUtf8(const QByteArray &data)
{
    // The state counts invalid sequences. A character cut off at the end of the data is held as
    // incomplete, not invalid, so a head that ends inside one can still pass.
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0;
}

QTextCodec *codecForTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Only the first MiB is judged; a different encoding further on goes unnoticed.
    const QByteArray head = file.read(1 << 20);
    if (QTextCodec *bom = codecByBom(head))
        return bom;
    // The cast matters where char is signed: a byte such as 0xD0 would be negative and pass as
    // ASCII. An empty file counts as ASCII too, and null then means that no codec could be told,
    // just as for a file that does not open.
    const bool ascii = std::all_of(head.begin(), head.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii)
        return nullptr;
    return isUtf8(head) ? QTextCodec::codecForMib(106) : defaultCodec();
}

QString sizeReadable(qint64 bytes)
{
    static const char *const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    double value = double(bytes);
    // Starts below the first unit; sizes under 1024 have returned already, so the loop runs at
    // least once and the index is valid. 1536 gives "1.5 КБ", 1048576 gives "1 МБ", and anything
    // beyond the last unit stays in ТБ.
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    QString number = QString::number(value, 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

bool boolFromXmlString(const QString &text)
{
    // Case matters: "TRUE" is false, like any other text.
    const QString t = text.trimmed();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

bool checkEnvinronment(const char *name)
{
    // A variable that is set but empty counts as set.
    return qEnvironmentVariableIsSet(name);
}

} // namespace norvia::utils
