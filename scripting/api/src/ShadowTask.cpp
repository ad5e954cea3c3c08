/*
 * Runs script tasks on the thread pool or on the GUI thread, with progress kept in a handler that
 * task and script share. start_task wraps the task in an adapter whose onStart calls start();
 * run_in_gui calls the same start() in the application's thread and makes the caller wait in an
 * event loop. start() brackets run_internally with the handler's start and finish.
 */
#include <norvia/python/concurrent/ShadowTask.h>

#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <stdexcept>

namespace norvia::python::concurrent {

ShadowProgressHandler::ShadowProgressHandler() : m_handler(std::make_shared<norvia::concurrent::ProgressHandler>()) {}

void ShadowProgressHandler::prepare_to_write_changes()
{
    // Once files are being replaced the work must not stop half way.
    m_handler->disableCancelable();
}

void ShadowProgressHandler::set_inner_handler(std::shared_ptr<norvia::concurrent::ProgressHandler> handler)
{
    m_handler = std::move(handler);
}

ShadowTask::ShadowTask() : m_handler(std::make_shared<norvia::concurrent::ProgressHandler>()) {}

ShadowTask::~ShadowTask() = default;

void ShadowTask::start()
{
    m_handler->start();
    try {
        // Whatever run_internally throws ends here as a cancelled handler and is not passed on, so
        // finish() is reached only by work that ran through.
        run_internally();
    } catch (...) {
        m_handler->cancel();
        return;
    }
    m_handler->finish();
}

void ShadowTask::run_internally() {}

void ShadowTask::init_progress_handler(ShadowProgressHandler *handler)
{
    if (!handler)
        throw std::runtime_error(tr("Нулевой указатель. Ошибка инициализации задачи. ").toStdString());
    // From here on script and task use one handler; the wrapper lets go of the one it made for
    // itself.
    handler->set_inner_handler(m_handler);
}

void ShadowTask::moveTaskToThread(QThread *thread)
{
    moveToThread(thread);
    // The handler is no child of the task, so moving the task does not take it along.
    m_handler->moveToThread(thread);
}

ShadowTaskAdapter::ShadowTaskAdapter(std::unique_ptr<ShadowTask> task) : m_task(std::move(task)) {}

ShadowTaskAdapter::~ShadowTaskAdapter() = default;

void ShadowTaskAdapter::moveTaskToThread(QThread *thread)
{
    Task::moveTaskToThread(thread);
    moveToThread(thread);
    m_task->moveTaskToThread(thread);
}

void ShadowTaskAdapter::onStart() { m_task->start(); }

void ShadowTaskManager::start_task(ShadowTask *task)
{
    // Takes ownership at once, so the task is freed even if building the adapter fails.
    std::unique_ptr<ShadowTask> owned(task);
    auto *adapter = new ShadowTaskAdapter(std::move(owned));
    norvia::concurrent::TaskThreadPool::globalInstance()->start(adapter, 0);
}

void ShadowTaskManager::run_in_gui(ShadowTask *task)
{
    // Never deleted at once: the task may be what called us.
    std::shared_ptr<ShadowTask> owned(task, [](ShadowTask *t) { t->deleteLater(); });
    std::exception_ptr failure;
    {
        QEventLoop loop;
        // A packaged_task can only be moved; the shared_ptr lets both lambdas copy it. It also
        // stores an exception in the future, so the quit below is still reached.
        auto job = std::make_shared<std::packaged_task<void()>>([owned] { owned->start(); });
        std::future<void> done = job->get_future();
        // Queued on the loop itself, so the work begins only once exec() runs; a quit sent earlier
        // would be lost and the caller would keep waiting.
        QMetaObject::invokeMethod(
            &loop,
            [job, &loop] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [job, &loop] {
                        {
                            // The application's cursor belongs to the GUI thread.
                            gui::SaveAppCursor cursor(Qt::ArrowCursor);
                            (*job)();
                        }
                        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::AutoConnection);
                    },
                    Qt::AutoConnection);
            },
            Qt::QueuedConnection);
        loop.exec();
        try {
            done.get();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    owned.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QObject *ShadowTaskManager::gui_object() const { return gui::globalDialogParent(); }

} // namespace norvia::python::concurrent
