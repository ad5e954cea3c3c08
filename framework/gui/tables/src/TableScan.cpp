/*
 * Runs a visitor over a table's features inside a task with a progress dialog and waits for the
 * outcome; also lists the names of a schema's simple attributes.
 */
#include <norvia/gui/TableScan.h>

#include <norvia/concurrent/Task.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Query.h>

namespace norvia::gui {

bool scanTableWithProgress(const dp::Table &table, const QStringList &names, const ProgressSpec &spec,
                           const std::function<void(const dp::Feature &)> &visit)
{
    // The lambda refers to the caller's arguments, which stay alive because the function returns
    // only after outcome.get() has the result.
    auto *task =
        new concurrent::FunctionTask<bool>([&table, &names, &visit](const concurrent::ProgressHandlerPtr &handler) {
            const dp::QuerySelectAll all(names);
            handler->setProgressRange({0, double(table.count(all))});
            const dp::CursorPtr cursor = table.select(all);
            quint64 read = 0;
            while (cursor->moveNext()) {
                if (const dp::FeaturePtr feature = cursor->item())
                    visit(*feature);
                // A report per feature would flood the dialog's event queue.
                if (++read % 1024 == 0) {
                    // With 3000 features this test runs at 1024 and 2048; a cancel during the last
                    // 952 is caught after the loop. On a false result visit may already have seen
                    // part of the table.
                    if (handler->isCanceled())
                        return false;
                    handler->setProgress(double(read));
                }
            }
            return !handler->isCanceled();
        });
    concurrent::Future<bool> outcome = task->future();
    startWithProgress(task, ProgressElementFactory::makeDialog(spec));
    return outcome.get();
}

QStringList plainAttributeNames(const dp::TableSchema &schema)
{
    QStringList names;
    for (const auto &attribute : schema.attributes())
        if (dynamic_cast<const dp::SimpleAttributeDefinition *>(attribute.constData()))
            names.append(attribute->name());
    return names;
}

} // namespace norvia::gui
