#pragma once
// One entry of the predefined-system catalogue and the reader of the
// catalogue's text file: comments ("#"), category headings ("--- name ---"
// in double quotes) and entries ("name\pEPSG", clause parameters).

#include "norvia/cs/CoordSystem.h"

#include <QObject>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

class QTextStream;

namespace norvia::cs {

struct CoordSystemParams
{
    CoordSystemParams() = default;
    explicit CoordSystemParams(QString entryName) : name(std::move(entryName)) {}
    CoordSystemParams(QString entryName, int code) : name(std::move(entryName)), epsg(code) {}

    // "Earth Projection " or "NonEarth " and the parameters joined by ",".
    QString asPrjString() const;

    QStringList params;
    QString name;
    qint32 epsg = CoordSystem::EPSG_UNDEFINDED;
};

class TorvelPrjReader : public QObject
{
    Q_OBJECT
public:
    TorvelPrjReader(QTextStream *stream, QObject *parent);

    // Advances to the next category or entry line; false at the end.
    bool readNext();
    static bool isIgnoredLine(const QString &line);

    // The matched text of the current line (the whole line after a rejected one).
    QString currentLineTextRef() const { return m_match.captured(0); }
    int currentLineNumber() const { return m_lineNumber; }
    // Percent of the device read so far.
    double progress() const;
    // The trimmed name for a category line; a null string otherwise.
    QString capturedCategoryName() const;
    // The entry of an entry line; a default entry otherwise.
    CoordSystemParams prj() const;

signals:
    void rejected();
    void captured();

private:
    QTextStream *m_stream;
    QRegularExpressionMatch m_match;
    qint32 m_lineNumber = 0;
};

} // namespace norvia::cs
