// Throws from a native event filter once the event loop runs: no event
// handler lies between, so the exception leaves the loop itself.

#include <norvia/plugin/Plugin.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

namespace {

class ThrowingFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &, void *, long *) override
    {
        if (!armed || thrown)
            return false;
        thrown = true;
        throw std::runtime_error("Сбой фильтра системных событий");
    }

    bool armed = false;
    bool thrown = false;
};

} // namespace

class ThrowingNativeFilterPlugin : public norvia::plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "ThrowingNativeFilter.json")
public:
    bool initialize() override
    {
        QCoreApplication::instance()->installNativeEventFilter(&m_filter);
        // A timer fires only in the event loop.
        QTimer::singleShot(0, this, [this] { m_filter.armed = true; });
        return true;
    }
    ~ThrowingNativeFilterPlugin() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(&m_filter);
    }

private:
    ThrowingFilter m_filter;
};

#include "ThrowingNativeFilter.moc"
