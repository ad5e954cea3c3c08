#pragma once
// A writable table whose edits stay in a history until they are saved. The
// history is journaled to a log file beside the table's file, so that
// recoverHistory() brings back the unsaved edits after a crash.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/OperationContext.h>
#include <norvia/dp/Table.h>

#include <QFile>
#include <QMutex>
#include <QWaitCondition>

namespace norvia::dp {

// Whether the object is a transactional table with unsaved edits that may be saved.
bool isModifiedAndCanSave(const DataObject *object);

class TransactionalTable : public EditableTable
{
    Q_OBJECT
public:
    // Wraps an editable table that may be written; anything else is answered as it is.
    static DataObjectPtr wrapIfTable(const DataObjectPtr &object);
    // The log file of a table whose source is a file ("<file>.hlog"); empty for other tables.
    static QString generateLogFileName(const DataObject &table);

    // An empty log file name keeps the history in memory only.
    explicit TransactionalTable(EditableTablePtr table, QString logFile = QString());
    ~TransactionalTable() override;

    const EditableTablePtr &wrappedTable() const { return m_table; }
    const QString &logFileName() const { return m_logFile; }

    // Edits: each is journaled before it takes effect; a journal that cannot
    // be written fails the edit with err::FileError. A new feature without an
    // id gets a transient one, which the save maps to its stored id.
    FeatureId insertFeature(const FeaturePtr &feature);
    void modifyFeature(const FeaturePtr &feature);
    void deleteFeature(const FeatureId &id);
    // The features deleted in one step of the history.
    void deleteFeatures(const QList<FeatureId> &ids);
    // The cursor's features inserted, modified, or deleted by their ids, as
    // one step of the history, whole or not at all: a cursor or an edit that
    // throws, or a cancel through the context's progress (err::OperationAborted),
    // takes back what the step did. The progress counts the features.
    QList<FeatureId> insertFeatures(Cursor &features, const OperationContext &context);
    void modifyFeatures(Cursor &features, const OperationContext &context);
    void deleteFeatures(Cursor &features, const OperationContext &context);
    // Edits between a begin and its end are one step of the history; steps
    // nest, the outermost makes the step.
    void beginStep();
    void endStep();

    // The history's steps: each edit (or bracketed group) is one; undo()
    // reverts the last, redo() brings back the last undone until a new edit
    // comes. Both are journaled, so a recovery ends where the user was. A
    // save or a discard ends the history.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    // The number of steps that undo() can revert: 0 with nothing to revert.
    int currentChangeIndex() const;
    // Forgets every unsaved edit.
    void discardChanges();
    // Mode 0: discards the unsaved edits (as discardChanges).
    void restore(int mode);

    bool hasChanges() const;
    HistorySnapshot history() const;

    // Replays the edits of a log left by an earlier run: true when edits came
    // back. Only a table without edits of its own recovers, and only once; a
    // log whose save completed is dropped. A log that cannot be read (a
    // folder in its place, a file without the log's mark) throws
    // err::FileError and stays where it is.
    bool recoverHistory();

    // A read-only table refuses every edit (err::UnsupportedOperation) and
    // never touches its log, so the log is left for a later recovery.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Saves the history; see save_impl. A save waits for one that another
    // thread runs; one started while this thread runs a save (from the events
    // a save lets through) throws err::UnsupportedOperation.
    FeatureIdMap saveChanges(const concurrent::ProgressHandlerPtr &progress = nullptr, int flags = 0);

    AccessMode accessMode() const override;
    DataObjectDefinitionPtr definition() const override { return m_table->definition(); }
    DataObject *originalObject() override { return m_table->originalObject(); }
    std::shared_ptr<DataSource> originalSource() const override { return m_table->originalSource(); }
    DataObjectPropertiesPtr properties() const override { return m_table->properties(); }
    TableSchema tableSchema() const override { return m_table->tableSchema(); }
    const TableSchemaDriver *tableSchemaDriver() const override { return m_table->tableSchemaDriver(); }
    cs::CoordSystemPtr coordSystem() const override { return m_table->coordSystem(); }
    FeatureIdComparator featureIdComparator() const override { return m_table->featureIdComparator(); }

    // Queries see the table as the history leaves it.
    std::set<std::type_index> supportedQueries() const override { return m_table->supportedQueries(); }
    bool isSupported(const TableQuery &query) const override { return m_table->isSupported(query); }
    quint64 count(const TableQuery &query) const override;
    CursorPtr select(const TableQuery &query, const utils::PageRange &range = {}) const override;

signals:
    // The history was written to the table; old id to new id.
    void saved(const norvia::dp::FeatureIdMap &ids);
    // A step came, went or came back, or the history ended.
    void historyChanged();

protected:
    // What the wrapped table allows; only reads once the history is read-only.
    OperationFlags availableOperations() const override;
    // Hands the history to the wrapped table. Only when that save returns
    // does what it wrote leave the history and saved() follow; edits made
    // while it ran stay, under the ids the save gave, and stay journaled
    // (the log holds just them, or goes). A save that throws or was
    // cancelled (the map of one empty id to an empty id) leaves the history
    // and its log as they were.
    FeatureIdMap save_impl(const SaveInfo &info) override;
    void modifyTableSchema_impl(const ModifiedTableSchema &schema) override;
    FeatureIdMap exportCursor_impl(Cursor &cursor, const ProviderExportContext &context) override;
    QString defaultName_impl() const override { return m_table->name(); }
    QRectF getMBR_impl() const override { return m_table->getMBR(); }

private:
    enum RecordKind : quint8 {
        Insert = 1, Modify = 2, Delete = 3, Discard = 4, SaveStarted = 5, SaveDone = 6,
        Undo = 7, Redo = 8, StepBegin = 9, StepEnd = 10,
        // The undone step is no step to redo (an edit that failed part way).
        ForgetRedo = 11
    };
    // The edits as they stood before a step.
    struct State
    {
        HistorySnapshot::Modifications modified;
        QList<FeaturePtr> inserted;
    };

    // Each feature of the cursor through the edit, as one step (see insertFeatures).
    void editEach(Cursor &features, const OperationContext &context, const std::function<void(const FeaturePtr &)> &edit);
    void journal(RecordKind kind, const QByteArray &payload);
    void refuseWhenReadOnly() const;
    void apply(RecordKind kind, const FeaturePtr &feature, const FeatureId &id);
    void openStep();
    void restoreState(QList<State> &from, QList<State> &to);
    void record(RecordKind kind);
    CursorPtr overlaid(CursorPtr source, const TableQuery &query, const utils::PageRange &range) const;
    static bool isCancelled(const FeatureIdMap &ids);
    // With m_mutex held: waits for the save of another thread, then holds the turn.
    void beginSave();
    void endSave();
    // With m_mutex held: the history after a save of `saved` that gave `ids`.
    void keepEditsMadeDuring(const HistorySnapshot &saved, const FeatureIdMap &ids);
    // With m_mutex held: the log replaced by one of the history as it is.
    void rewriteLog();

    EditableTablePtr m_table;
    QString m_logFile;
    QFile m_log;
    bool m_logStarted = false;
    bool m_recovered = false;
    bool m_readOnly = false;
    mutable QMutex m_mutex;
    HistorySnapshot::Modifications m_modified;
    QList<FeaturePtr> m_inserted;
    QWaitCondition m_saveEnded;
    bool m_saving = false;
    Qt::HANDLE m_savingThread = nullptr;
    bool m_turnTaken = false; // by saveChanges, for the save it calls
    QList<State> m_undo;
    QList<State> m_redo;
    int m_stepDepth = 0;
    bool m_stepOpened = false;
};

} // namespace norvia::dp
