#pragma once

#include <QEvent>
#include <QObject>
#include <QVector>

#include <functional>

namespace norvia::utils::details {

// An event filter that hands the events of the chosen types to a callable;
// an event is consumed when the callable answers true. Install it with
// target->installEventFilter(filter).
class MultiEventFilterObject : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    MultiEventFilterObject(QVector<QEvent::Type> types, Handler handler, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QEvent::Type> m_types;
    Handler m_handler;
};

} // namespace norvia::utils::details
