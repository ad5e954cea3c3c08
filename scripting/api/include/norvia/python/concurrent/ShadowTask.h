#pragma once
// A script's long work: a task whose body the script writes
// (run_internally), run on the calling thread (start), on the task pool
// (ShadowTaskManager::start_task) or on the GUI thread while the caller
// waits (run_in_gui); its progress handler shared with a script's wrapper.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/concurrent/Task.h>

#include <QObject>

#include <memory>

class QThread;

namespace norvia::python::concurrent {

class ShadowProgressHandler
{
public:
    ShadowProgressHandler();

    void prepare_to_write_changes();
    void set_inner_handler(std::shared_ptr<norvia::concurrent::ProgressHandler> handler);
    norvia::concurrent::ProgressHandler *shadow() const { return m_handler.get(); }
    std::shared_ptr<norvia::concurrent::ProgressHandler> shadow_ptr() const { return m_handler; }

private:
    std::shared_ptr<norvia::concurrent::ProgressHandler> m_handler;
};

class ShadowTask : public QObject
{
    Q_OBJECT
public:
    ShadowTask();
    ~ShadowTask() override;

    // started(), the body, then finish(); a body that throws cancels the
    // handler instead of finishing it.
    void start();
    virtual void run_internally();
    // std::runtime_error for null.
    void init_progress_handler(ShadowProgressHandler *handler);
    std::shared_ptr<norvia::concurrent::ProgressHandler> progress_handler() const { return m_handler; }
    virtual void moveTaskToThread(QThread *thread);

private:
    std::shared_ptr<norvia::concurrent::ProgressHandler> m_handler;
};

// What the pool runs for a script's task; deleting it deletes the task.
class ShadowTaskAdapter : public norvia::concurrent::Task
{
    Q_OBJECT
public:
    explicit ShadowTaskAdapter(std::unique_ptr<ShadowTask> task);
    ~ShadowTaskAdapter() override;

    void moveTaskToThread(QThread *thread) override;

protected:
    void onStart() override;

private:
    std::unique_ptr<ShadowTask> m_task;
};

class ShadowTaskManager
{
public:
    // Takes the task; the pool runs it and deletes it after.
    void start_task(ShadowTask *task);
    // Takes the task, runs it on the GUI thread and returns after it ran
    // (the arrow cursor meanwhile); the task is deleted later by its
    // thread's event loop. On the GUI thread it runs in a nested loop.
    void run_in_gui(ShadowTask *task);
    QObject *gui_object() const;
};

} // namespace norvia::python::concurrent
