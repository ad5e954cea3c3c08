/*
 * Walks a text list of coordinate systems line by line, telling category headings, entries,
 * ignored lines and rejected ones apart. readNext stops at the next heading or entry and leaves
 * its match in m_match, which capturedCategoryName and prj then decode. Those two recognise the
 * kind of line by the number of captured groups, so the patterns and the accessors must change
 * together.
 */
#include "norvia/cs/TorvelPrjReader.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTextStream>

namespace norvia::cs {

namespace {

const QRegularExpression &anyLine()
{
    static const QRegularExpression re(QStringLiteral(".*"));
    return re;
}

const QRegularExpression &categoryLine()
{
    static const QRegularExpression re(QStringLiteral("\"---(.*)---\""));
    return re;
}

const QRegularExpression &entryLine()
{
    // The code after \p is optional: "Foo\p4326",1,104 gives name Foo, epsg 4326 and params 1,104.
    static const QRegularExpression re(QStringLiteral(R"re("(?<name>.*?)(?:\\p(?<epsg>\d+))?",(?<params>.+))re"));
    return re;
}

} // namespace

QString CoordSystemParams::asPrjString() const
{
    // Only a non-zero whole number in first place selects the earth form: 8,1001 becomes Earth
    // Projection 8,1001, while 0 or unreadable text gives NonEarth.
    const bool earth = !params.isEmpty() && params.first().toInt() != 0;
    return (earth ? QStringLiteral("Earth Projection ") : QStringLiteral("NonEarth ")) + params.join(QLatin1Char(','));
}

TorvelPrjReader::TorvelPrjReader(QTextStream *stream, QObject *parent) : QObject(parent), m_stream(stream) {}

bool TorvelPrjReader::isIgnoredLine(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('#'));
}

bool TorvelPrjReader::readNext()
{
    while (!m_stream->atEnd() && m_stream->status() == QTextStream::Ok) {
        const QString line = m_stream->readLine().trimmed();
        ++m_lineNumber;
        // Set before any signal goes out, so slots see the current line; this pattern has no
        // groups, so both accessors return empty results for it.
        m_match = anyLine().match(line);
        bool accepted = false;
        if (!isIgnoredLine(line)) {
            QRegularExpressionMatch m = categoryLine().match(line);
            if (!m.hasMatch())
                m = entryLine().match(line);
            if (m.hasMatch()) {
                m_match = m;
                accepted = true;
            } else {
                emit rejected();
            }
        }
        emit captured();
        if (accepted)
            return true;
    }
    return false;
}

double TorvelPrjReader::progress() const
{
    const QIODevice *device = m_stream->device();
    if (!device)
        return m_lineNumber == 0 ? 0.0 : 100.0;
    const qint64 size = device->size();
    return size == 0 ? 100.0 : double(device->pos()) * 100.0 / double(size);
}

QString TorvelPrjReader::capturedCategoryName() const
{
    if (m_match.lastCapturedIndex() != 1)
        return {};
    return m_match.captured(1).trimmed();
}

CoordSystemParams TorvelPrjReader::prj() const
{
    if (m_match.lastCapturedIndex() < 2)
        return {};
    const QString name = m_match.captured(QStringLiteral("name")).trimmed();
    bool ok = false;
    // An absent code is captured as empty text, toInt fails, and the entry is built from the name
    // alone.
    const int code = m_match.captured(QStringLiteral("epsg")).toInt(&ok);
    CoordSystemParams entry = ok ? CoordSystemParams(name, code) : CoordSystemParams(name);
    for (const QString &part : m_match.captured(QStringLiteral("params")).split(QLatin1Char(',')))
        entry.params.append(part.trimmed());
    return entry;
}

} // namespace norvia::cs
