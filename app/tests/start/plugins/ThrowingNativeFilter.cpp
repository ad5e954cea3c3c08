// Throws from a native event filter once the event loop runs: no event
// handler lies between, so the exception leaves the loop itself.

#include <norvia/plugin/Plugin.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QThread>

#include <stdexcept>

namespace {

class ThrowingFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &, void *, long *) override
    {
        // Only from an event loop: start-up processes events outside one too.
        if (thrown || QThread::currentThread()->loopLevel() == 0)
            return false;
        thrown = true;
        throw std::runtime_error("Сбой фильтра системных событий");
    }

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
