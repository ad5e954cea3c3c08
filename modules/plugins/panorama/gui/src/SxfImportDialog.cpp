/*
 * Collects the file names and runs the kit's import with them inside accept, which blocks until
 * the kit returns. File choices and typing lead to checkIsValid, which drives the OK button.
 * During the import the kit calls kitWindowProc, which passes the message through nativeEvent to
 * setProgress. That pumps the event loop, so Cancel can reach reject and set a flag, and the reply
 * to the progress message carries the flag back to the kit. The flag and the progress bar pointer
 * belong to the process, not to one dialog.
 */
#include "SxfImportDialog.h"

#include "PanoramaLayerProperties.h"
#include "PanoramaTabFile.h"
#include "ui_SxfImportDialog.h"

#include <norvia/panorama/KitErrorText.h>
#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/utils/Paths.h>

#include <kitlite/mapapi.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <stdexcept>

namespace norvia::gui {

namespace {

// Shared by every dialog: the kit runs one import at a time.
QMutex cancelLock;
// Set by reject, cleared by resetProgress, and passed to the kit in the reply to a progress
// message.
bool cancelRequested = false;
// Never held together with cancelLock, so the two need no locking order.
QMutex progressLock;
// Becomes null by itself when the bar is destroyed, so a progress call after the dialog is gone
// finds no widget.
QPointer<QProgressBar> progressTarget;

// Everything after the first dot of the file name.
QString completeSuffix(const QString &name)
{
    return QFileInfo(name).completeSuffix();
}

// A name without a suffix does not count as different, and case is ignored: for "map", both plan
// and plan.MAP fit, plan.sit does not.
bool suffixDiffers(const QString &name, const QString &expected)
{
    const QString suffix = completeSuffix(name);
    return !suffix.isEmpty() && suffix.compare(expected, Qt::CaseInsensitive) != 0;
}

} // namespace

SxfImportDialog::SxfImportDialog(const QFileInfo &file, PanoramaInterface *, QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<Ui::SxfImportDialog>())
{
    m_form->setupUi(this);
    for (QToolButton *button : {m_form->tbInputFile, m_form->tbClassificator, m_form->tbOutputFile, m_form->tbTabFile})
        button->setIcon(QIcon::fromTheme(QStringLiteral("open")));
    m_form->progressBar->hide();
    // Fills the fields but does not validate them; the checkIsValid call below does that once the
    // TAB box is set too.
    setInputFile(file.absoluteFilePath());
    {
        // Held for as long as the settings pointer is in use.
        QReadLocker locker(&serviceLocator.lock());
        if (const TypedSettings *settings = serviceLocator.get<TypedSettings>()) {
            // A value that cannot be read as a bool leaves the box unticked.
            const QVariant value = settings->value(TypedSettings::Key::CreateTabAfterOpen);
            onTabFileCheck(value.canConvert<bool>() && value.toBool());
        }
    }
    checkIsValid();
    // textEdited comes from typing only, not from setText, so code that sets a name must call
    // checkIsValid itself.
    for (QLineEdit *edit : {m_form->leInputFile, m_form->leClassificator, m_form->leOutputFile, m_form->leTabFile})
        connect(edit, &QLineEdit::textEdited, this, [this] { checkIsValid(); });
    connect(m_form->tbInputFile, &QToolButton::clicked, this, &SxfImportDialog::onInputFileDialog);
    connect(m_form->tbOutputFile, &QToolButton::clicked, this, &SxfImportDialog::onOutputFileDialog);
    connect(m_form->tbClassificator, &QToolButton::clicked, this, &SxfImportDialog::onClassificatorDialog);
    connect(m_form->tbTabFile, &QToolButton::clicked, this, &SxfImportDialog::onTabFileDialog);
    connect(m_form->cbTabFile, &QCheckBox::toggled, this, &SxfImportDialog::onTabFileCheck);
    connect(m_form->buttonBox, &QDialogButtonBox::accepted, this, &SxfImportDialog::accept);
    connect(m_form->buttonBox, &QDialogButtonBox::rejected, this, &SxfImportDialog::reject);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(size());
    // Last: a change of the window flags would make a new native window.
    m_window = std::int64_t(winId());
    // The kit gets this object as the callback's context, and the window number is what
    // importFromSxf later passes to name the receiver.
    kitRegisterWindow(m_window, &SxfImportDialog::kitWindowProc, this);
}

SxfImportDialog::~SxfImportDialog()
{
    // The kit still holds a pointer to this dialog, so the registration has to end before the
    // object does.
    kitUnregisterWindow(m_window);
}

void SxfImportDialog::setInputFile(const QString &name)
{
    const QSignalBlocker input(m_form->leInputFile), classifier(m_form->leClassificator),
        output(m_form->leOutputFile), tab(m_form->leTabFile);
    m_form->leInputFile->setText(name);
    // Set before the existence test, so checkIsValid compares the output name with the right type
    // even when the input is missing. In that case the other three fields keep their text.
    m_expectedExtension = PanoramaInterface::extensionByFileName(m_form->leInputFile->text());
    const QFileInfo file(name);
    if (!file.exists())
        return;
    // From here the output, TAB and classifier names are replaced, including ones the user typed.
    m_form->leOutputFile->setText(utils::makeByExtension(file, m_expectedExtension, QString()).absoluteFilePath());
    m_form->leTabFile->setText(utils::makeByExtension(file, QStringLiteral("tab"), QString()).absoluteFilePath());
    m_form->leClassificator->setText(getRscCandidate(file));
}

// The classifier named inside the exchange file wins if it exists. Otherwise the first .rsc file
// in the same folder is taken, sorted by name without regard to case: of b.rsc and A.rsc it is
// A.rsc. With neither, the result is empty and checkIsValid reports a missing classifier name.
QString SxfImportDialog::getRscCandidate(const QFileInfo &file) const
{
    const QString named = rscNameFromSxf(file.absoluteFilePath());
    if (!named.isEmpty() && QFileInfo::exists(named))
        return named;
    const QFileInfoList found =
        file.absoluteDir().entryInfoList({QStringLiteral("*.rsc")}, QDir::Files | QDir::NoDotAndDotDot,
                                         QDir::Name | QDir::IgnoreCase);
    return found.isEmpty() ? QString() : found.first().absoluteFilePath();
}

bool SxfImportDialog::checkIsValid()
{
    // Errors are gathered rather than stopping at the first, so the tooltip shows them together,
    // one per line.
    QStringList errors;
    const QString input = m_form->leInputFile->text();
    if (input.isEmpty())
        errors << tr("Не задано имя входного файла");
    else if (!QFileInfo::exists(input))
        errors << tr("Входной файл '%1' не существует").arg(input);
    const QString classifier = m_form->leClassificator->text();
    if (classifier.isEmpty())
        errors << tr("Не задано имя файла для классификатора");
    else if (!QFileInfo::exists(classifier))
        errors << tr("Файл классификатора %1 не существует").arg(classifier);
    // The output need not exist, so only its name and suffix are checked; an existing file is
    // mayOverwrite's matter.
    const QString output = m_form->leOutputFile->text();
    if (output.isEmpty())
        errors << tr("Не задано имя выходного файла");
    else if (suffixDiffers(output, m_expectedExtension))
        errors << tr("Тип выходного файла (%1) не совпадает с форматом входных данных (%2)")
                      .arg(completeSuffix(output), m_expectedExtension);
    // The TAB name counts only while its box is ticked.
    if (m_form->cbTabFile->isChecked()) {
        const QString tab = m_form->leTabFile->text();
        if (tab.isEmpty())
            errors << tr("Не задано имя TAB файла");
        else if (suffixDiffers(tab, QStringLiteral("tab")))
            errors << tr("Задано неверное расширение для TAB файла (%1)").arg(completeSuffix(tab));
    }
    QPushButton *ok = m_form->buttonBox->button(QDialogButtonBox::Ok);
    // A running import disables OK but does not affect the return value, which speaks of the
    // fields alone. accept relies on this: it sets the importing state first and validates
    // afterwards.
    ok->setEnabled(errors.isEmpty() && !m_importing);
    ok->setToolTip(errors.join(QLatin1Char('\n')));
    return errors.isEmpty();
}

// The result is whether the fields are valid, not whether an import runs.
bool SxfImportDialog::setProcessState(bool importing)
{
    m_importing = importing;
    return checkIsValid();
}

void SxfImportDialog::onInputFileDialog()
{
    const QString filter = tr("Файлы ГИС \"Панорама\" (*.sxf)");
    QString selected = filter;
    const QString name = getOpenFileName(this, tr("Входной файл"), QFileInfo(m_form->leInputFile->text()).absoluteFilePath(),
                                         filter, &selected, {});
    // An empty name means the file dialog was cancelled, and the fields stay as they are.
    if (!name.isEmpty())
        setInputFile(name);
    checkIsValid();
}

void SxfImportDialog::onClassificatorDialog()
{
    const QString filter = tr("Файлы классификатора ГИС \"Панорама\" (*.rsc)");
    QString selected = filter;
    const QString name = getOpenFileName(this, tr("Файл классификатора"),
                                         QFileInfo(m_form->leClassificator->text()).absoluteFilePath(), filter, &selected, {});
    if (!name.isEmpty()) {
        const QSignalBlocker blocker(m_form->leClassificator);
        m_form->leClassificator->setText(name);
    }
    checkIsValid();
}

void SxfImportDialog::onOutputFileDialog()
{
    QString name = getSaveFileName(this, tr("Сохранение файла"), QFileInfo(m_form->leOutputFile->text()).absoluteFilePath(),
                                   tr("Файлы ГИС \"Панорама\" (*.%1)").arg(m_expectedExtension), nullptr, {}, QString());
    if (!name.isEmpty()) {
        // Completes only a name without a suffix: plan becomes plan.map when map is expected,
        // while plan.txt is kept and then refused by checkIsValid.
        if (completeSuffix(name).isEmpty())
            name += QLatin1Char('.') + m_expectedExtension;
        const QSignalBlocker blocker(m_form->leOutputFile);
        m_form->leOutputFile->setText(name);
    }
    checkIsValid();
}

void SxfImportDialog::onTabFileDialog()
{
    QString name = getSaveFileName(this, tr("Сохранение файла"), QFileInfo(m_form->leTabFile->text()).absoluteFilePath(),
                                   QStringLiteral("Torvel Tab (*.tab)"), nullptr, {}, QString());
    if (!name.isEmpty()) {
        // Same completion as for the output, but the suffix is tab whatever the input's type.
        if (completeSuffix(name).isEmpty())
            name += QStringLiteral(".tab");
        const QSignalBlocker blocker(m_form->leTabFile);
        m_form->leTabFile->setText(name);
    }
    checkIsValid();
}

// Serves both the saved setting at start and the user's click. The name stays in the disabled
// field, so ticking the box again brings it back.
void SxfImportDialog::onTabFileCheck(bool value)
{
    const QSignalBlocker box(m_form->cbTabFile), edit(m_form->leTabFile), button(m_form->tbTabFile);
    m_form->cbTabFile->setChecked(value);
    m_form->leTabFile->setEnabled(value);
    m_form->tbTabFile->setEnabled(value);
}

// Only asks; the file is not touched here.
bool SxfImportDialog::mayOverwrite(const QString &name) const
{
    const QFileInfo file(name);
    if (!file.exists())
        return true;
    QuestionMsg question(tr("Импорт SXF"), tr("Файл '%1' уже существует.").arg(file.absoluteFilePath()));
    question.setInformativeText(tr("Удалить его?"));
    // Pressing Enter without reading keeps the file.
    question.setDefaultButton(QMessageBox::No);
    return messageDlg(question, const_cast<SxfImportDialog *>(this)) == QMessageBox::Yes;
}

void SxfImportDialog::accept()
{
    // OK is off while importing, but a queued press may still come in.
    if (m_importing)
        return;
    LOG_TRACE() << tr("Начинаем импорт");
    // Results of an earlier run are dropped first, so a failed or cancelled import does not report
    // old names.
    m_resultFileName.clear();
    m_tabFileName.clear();
    m_tabCreated = false;
    QString error;
    try {
        // Set before the questions below, because a message box runs its own event loop and a
        // second OK could arrive there; the test at the top then turns it away.
        setProcessState(true);
        if (!checkIsValid()) {
            // checkIsValid has just written its list of errors there, so the tooltip doubles as
            // the message.
            error = m_form->buttonBox->button(QDialogButtonBox::Ok)->toolTip();
        } else if (!mayOverwrite(m_form->leOutputFile->text())
                   || (m_form->cbTabFile->isChecked() && !mayOverwrite(m_form->leTabFile->text()))) {
            // A refusal is not an error: the dialog stays open with its fields intact. The TAB
            // file is asked about only after the output was allowed.
            setProcessState(false);
            return;
        } else {
            const QString input = QFileInfo(m_form->leInputFile->text()).absoluteFilePath();
            const QString classifier = QFileInfo(m_form->leClassificator->text()).absoluteFilePath();
            const QString output = QFileInfo(m_form->leOutputFile->text()).absoluteFilePath();
            LOG_TRACE() << tr("Входной файл '%1'").arg(input);
            LOG_TRACE() << tr("Классификатор %1").arg(classifier);
            LOG_TRACE() << tr("Выходной файл '%1'").arg(output);
            LOG_TRACE() << tr("Начинаем процесс");
            SaveAppCursor wait(Qt::WaitCursor);
            {
                // The block has to end before resetProgress, because setProgress takes the same
                // mutex and a QMutex locked twice by one thread deadlocks.
                QMutexLocker locker(&progressLock);
                progressTarget = m_form->progressBar;
            }
            // Clears a cancel left by an earlier run. It follows the choice of the target so that
            // this dialog's bar goes to zero.
            resetProgress();
            m_form->progressBar->show();
            // Does not return until the kit is done; meanwhile the progress messages re-enter this
            // object through kitWindowProc.
            const int rc = PanoramaInterface::importFromSxf(input, output, classifier, quint64(m_window));
            // A result of 1 outranks the flag: if Cancel is pressed when the map is already
            // finished, the import counts as successful.
            if (cancelRequested && rc != 1) {
                LOG_TRACE() << tr("Прервано пользователем");
                resetProgress();
                m_form->progressBar->hide();
                setProcessState(false);
                return;
            }
            LOG_TRACE() << tr("Готово");
            // The kit's result alone is not enough; the map must also be on disk.
            if (rc != 1 || !QFileInfo::exists(output)) {
                error = kitErrorText(0);
            } else {
                m_resultFileName = output;
                if (m_form->cbTabFile->isChecked()) {
                    const QFileInfo tab(m_form->leTabFile->text());
                    PanoramaTabFileParser parser;
                    parser.setTabFile(QFileInfo(tab.absoluteFilePath()));
                    // A default-constructed properties object, so the TAB file describes the map
                    // with default display settings.
                    parser.setRasterProperties(tabPropertiesOf(render::PanoramaLayerProperties()));
                    parser.setExternalFile(QFileInfo(output));
                    parser.save();
                    // Recorded only after save has returned, so an exception from it leaves
                    // tabCreated false.
                    m_tabFileName = tab.absoluteFilePath();
                    m_tabCreated = true;
                }
                QDialog::accept();
            }
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        messageDlg(ErrorMsg(tr("Импорт SXF"), error), this);
    // Reached after success and after an error alike; the importing state thus lasts until the
    // error box is closed.
    setProcessState(false);
}

// During an import the dialog stays open and only the flag is set. The kit learns of it in the
// reply to a progress message, and accept finishes the cancellation once the kit call returns.
void SxfImportDialog::reject()
{
    if (!m_importing) {
        QDialog::reject();
        return;
    }
    QMutexLocker locker(&cancelLock);
    cancelRequested = true;
}

void SxfImportDialog::closeEvent(QCloseEvent *event)
{
    // The dialog has to outlive the kit call, which uses it as the callback's context. Unlike
    // Cancel, closing does not ask the kit to stop.
    if (m_importing)
        event->ignore();
    else
        event->accept();
}

bool SxfImportDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    // This type name is given by kitWindowProc; the platform's own messages have other types and
    // go on to QDialog.
    if (eventType == "kitlite" && message) {
        const auto *kit = static_cast<const KitWindowMessage *>(message);
        if (kit->message == KIT_MESSAGE_PROGRESS) {
            // Must come before the reply is formed: it pumps events, so a Cancel pressed during
            // this very message is already in the answer. The reply is KIT_MESSAGE_PROGRESS to
            // stop and 0 to go on.
            setProgress(int(kit->wparam));
            *result = cancelRequested ? long(KIT_MESSAGE_PROGRESS) : 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}

// Static because the kit takes a plain function; the context is the dialog given at registration.
std::intptr_t SxfImportDialog::kitWindowProc(void *context, std::uint32_t message, std::intptr_t wparam,
                                             std::intptr_t lparam)
{
    // Lives on the stack, so a handler may use the message only during the call.
    KitWindowMessage kit{message, wparam, lparam};
    long result = 0;
    static_cast<SxfImportDialog *>(context)->nativeEvent(QByteArrayLiteral("kitlite"), &kit, &result);
    return result;
}

// Pumping events lets the bar repaint and Cancel work while the GUI thread is inside the kit.
// Other slots can run in here too, which is why accept, reject and closeEvent each test
// m_importing.
void SxfImportDialog::setProgress(int value)
{
    LOG_TRACE() << tr("Прогресс %1").arg(value);
    {
        QMutexLocker locker(&progressLock);
        // Null before the first import and after the bar's dialog was destroyed.
        if (progressTarget)
            progressTarget->setValue(value);
    }
    // Outside the lock: a progress message delivered meanwhile comes back here.
    QCoreApplication::processEvents();
    LOG_TRACE() << tr("~Прогресс %1").arg(value);
}

void SxfImportDialog::resetProgress()
{
    {
        // Released before setProgress, whose event processing may run reject, which takes this
        // mutex.
        QMutexLocker locker(&cancelLock);
        cancelRequested = false;
    }
    // Comes after the flag is cleared: a Cancel pressed while this call pumps events then survives
    // instead of being wiped.
    setProgress(0);
}

} // namespace norvia::gui
