#pragma once
// A report: items placed on a page (millimetres), each with an identifier,
// a rectangle and an optional frame.

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace norvia::render {

struct ReportItem
{
    QString id;
    QRectF rect;
    bool frame = false;
    bool visible = true;
};

class Report : public QObject
{
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // A4 portrait unless set.
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(const QSizeF &size);

    const QList<ReportItem> &items() const { return m_items; }
    void addItem(const ReportItem &item);
    void setItemVisible(int index, bool visible);

signals:
    void changed();

private:
    QString m_name;
    QSizeF m_pageSize{210, 297};
    QList<ReportItem> m_items;
};

} // namespace norvia::render
