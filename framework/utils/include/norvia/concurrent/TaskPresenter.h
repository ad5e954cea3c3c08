#pragma once
// How a task started on the application's thread is shown while it runs.
// The interface installs a presenter that shows a progress dialog; without
// one a task only runs. Either way presentTask() starts the task on the
// global pool; the caller then takes its future.

#include <QString>

#include <functional>

namespace norvia::concurrent {

class Task;

struct TaskView
{
    QString title;
    bool cancelable = true;
};

// Starts the task on the global pool; may return before it has finished.
using TaskPresenter = std::function<void(Task *task, const TaskView &view)>;

// An empty presenter takes the plain start back.
void setTaskPresenter(TaskPresenter presenter);
void presentTask(Task *task, const TaskView &view);

} // namespace norvia::concurrent
