#pragma once
// The record of one photo that the folder scan hands to the table writing:
// the file, its GPS position in decimal degrees (x longitude, y latitude;
// west and south negative) and the date, comment and author it carries.
// The default record is the empty one: no file, no position, not valid.

#include <QDate>
#include <QPointF>
#include <QString>

namespace norvia {

class ExifExtractedData
{
public:
    ExifExtractedData() = default;
    ExifExtractedData(const QString &filename, const QPointF &coordinate, bool valid, const QString &ownerName,
                      const QDate &date, const QString &userComment)
        : m_filename(filename), m_coordinate(coordinate), m_valid(valid), m_ownerName(ownerName), m_date(date),
          m_userComment(userComment)
    {
    }

    QString filename() const { return m_filename; }
    QPointF coordinate() const { return m_coordinate; }
    bool isValid() const { return m_valid; }
    QString ownerName() const { return m_ownerName; }
    QDate date() const { return m_date; }
    QString userComment() const { return m_userComment; }

    void setCoodinate(const QPointF &coordinate) { m_coordinate = coordinate; }
    void setValid(bool valid) { m_valid = valid; }
    void setOwnerName(const QString &ownerName) { m_ownerName = ownerName; }
    void setDate(const QDate &date) { m_date = date; }
    void setUserComment(const QString &userComment) { m_userComment = userComment; }

private:
    QString m_filename;
    QPointF m_coordinate;
    bool m_valid = false;
    QString m_ownerName;
    QDate m_date;
    QString m_userComment;
};

} // namespace norvia
