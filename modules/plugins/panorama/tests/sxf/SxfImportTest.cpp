/*
 * Drives the import dialog for exchange files through its widgets, and opens such files through
 * the map interface and the data provider. A test starts from a fresh folder with an exchange file
 * and a classifier, builds the dialog from the file and clicks OK; the import runs inside that
 * click, so its outcome can be read on the next line. Steps in the middle of an import hang on the
 * progress bar's valueChanged signal. Message boxes are answered by a scoped object, which has to
 * exist before the click that raises them.
 */
#include "PanoramaData.h"
#include "SxfImportDialog.h"

#include <norvia/panorama/KitErrorText.h>
#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/testing/SxfFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/utils/Exceptions.h>

#include <kitlite/mapapi.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace norvia;
namespace sxf = norvia::testing::sxf;

namespace {

// Paths in one scratch folder. Only the exchange file and the classifier are written at the start;
// the map and the TAB are the places where the import is expected to put its results.
struct Files
{
    QString dir, sxf, rsc, map, tab;
};

// Takes the exchange by value, so a test can pass in a changed sample, such as one without a
// nomenclature.
Files sampleFiles(sxf::Exchange exchange = sxf::sampleExchange())
{
    Files f;
    f.dir = norvia::testing::newScratchDir();
    f.sxf = QDir(f.dir).filePath(QStringLiteral("sheet.sxf"));
    f.rsc = QDir(f.dir).filePath(QStringLiteral("classes.rsc"));
    f.map = QDir(f.dir).filePath(QStringLiteral("sheet.map"));
    f.tab = QDir(f.dir).filePath(QStringLiteral("sheet.tab"));
    EXPECT_TRUE(sxf::writeExchange(f.sxf, exchange));
    EXPECT_TRUE(sxf::writeClassifier(f.rsc, sxf::sampleClassifier()));
    return f;
}

// The dialog's widgets by their names.
struct Form
{
    // The names have to match the object names in the dialog, since findChild gives null for an
    // unknown one. The pointers belong to the dialog, so a Form must not be used after it.
    explicit Form(gui::SxfImportDialog &d)
        : input(d.findChild<QLineEdit *>(QStringLiteral("leInputFile"))),
          classifier(d.findChild<QLineEdit *>(QStringLiteral("leClassificator"))),
          output(d.findChild<QLineEdit *>(QStringLiteral("leOutputFile"))),
          tab(d.findChild<QLineEdit *>(QStringLiteral("leTabFile"))),
          tabBox(d.findChild<QCheckBox *>(QStringLiteral("cbTabFile"))),
          bar(d.findChild<QProgressBar *>(QStringLiteral("progressBar"))),
          ok(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)),
          cancel(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel))
    {
    }
    QLineEdit *input, *classifier, *output, *tab;
    QCheckBox *tabBox;
    QProgressBar *bar;
    QPushButton *ok, *cancel;
};

// Message boxes answered with `button`, each request kept.
struct Answers
{
    explicit Answers(int button = QMessageBox::Yes)
        : scope([this, button](const gui::DialogRequest &request) {
              requests.push_back(request);
              gui::DialogAnswer answer;
              // A modal dialog gets its own answer, Accepted unless a test changes it. Everything
              // else gets the button given to the constructor.
              answer.button = request.kind == gui::DialogRequest::Modal ? modal : button;
              return answer;
          })
    {
    }
    QList<gui::DialogRequest> requests;
    int modal = QDialog::Accepted;
    // Declared last on purpose: its callback writes to the members above, so they have to be
    // constructed before it and destroyed after it.
    gui::ScopedDialogAnswerer scope;
};

// The dialog lists its problems in the tooltip of OK, one per line. The empty tooltip is handled
// apart because splitting an empty string gives a list with one empty entry, not an empty list.
QStringList problems(const Form &form)
{
    return form.ok->toolTip().isEmpty() ? QStringList() : form.ok->toolTip().split(QLatin1Char('\n'));
}

} // namespace

TEST(SxfImportDialog, FieldsAreCheckedInOrderAndEveryProblemListed)
{
    const Files f = sampleFiles();
    gui::SxfImportDialog dialog(QFileInfo(f.sxf), nullptr);
    Form form(dialog);
    // Filled from the input: the map and TAB beside it, the classifier found beside it.
    EXPECT_EQ(form.output->text(), f.map);
    EXPECT_EQ(form.tab->text(), f.tab);
    EXPECT_EQ(form.classifier->text(), f.rsc);
    EXPECT_TRUE(form.ok->isEnabled());
    EXPECT_EQ(dialog.size(), QSize(515, 198));

    const QString missing = QDir(f.dir).filePath(QStringLiteral("нет.rsc"));
    // The rows pin down how extensions are judged: case does not matter (a.MAP), a missing
    // extension is accepted (a), and everything after the first dot counts, so a.b.map is refused
    // as "b.map". With several faults the messages come in the order input, classifier, output,
    // TAB.
    const struct
    {
        QString input, classifier, output;
        bool tabChecked;
        QString tab;
        QStringList expected;
    } cases[] = {
        {f.sxf, f.rsc, QDir(f.dir).filePath(QStringLiteral("a.MAP")), false, QString(), {}},
        {f.sxf, f.rsc, QDir(f.dir).filePath(QStringLiteral("a")), true, QDir(f.dir).filePath(QStringLiteral("t")), {}},
        {f.sxf, f.rsc, f.map, true, QDir(f.dir).filePath(QStringLiteral("t.TAB")), {}},
        {f.sxf, f.rsc, QDir(f.dir).filePath(QStringLiteral("a.b.map")), false, QString(),
         {QStringLiteral("Тип выходного файла (b.map) не совпадает с форматом входных данных (map)")}},
        {f.sxf, f.rsc, f.map, true, QDir(f.dir).filePath(QStringLiteral("t.tab.txt")),
         {QStringLiteral("Задано неверное расширение для TAB файла (tab.txt)")}},
        // The TAB name counts only while its box is ticked.
        {f.sxf, f.rsc, f.map, false, QDir(f.dir).filePath(QStringLiteral("t.txt")), {}},
        {QString(), QString(), QString(), true, QString(),
         {QStringLiteral("Не задано имя входного файла"), QStringLiteral("Не задано имя файла для классификатора"),
          QStringLiteral("Не задано имя выходного файла"), QStringLiteral("Не задано имя TAB файла")}},
        {QDir(f.dir).filePath(QStringLiteral("нет.sxf")), missing, QDir(f.dir).filePath(QStringLiteral("a.sit")), false,
         QString(),
         {QStringLiteral("Входной файл '%1' не существует").arg(QDir(f.dir).filePath(QStringLiteral("нет.sxf"))),
          QStringLiteral("Файл классификатора %1 не существует").arg(missing),
          QStringLiteral("Тип выходного файла (sit) не совпадает с форматом входных данных (map)")}},
    };
    // Every field is set in each round, so no row depends on the one before. The return value, the
    // tooltip and the state of OK are held to the same expectation.
    for (const auto &c : cases) {
        form.input->setText(c.input);
        form.classifier->setText(c.classifier);
        form.output->setText(c.output);
        form.tabBox->setChecked(c.tabChecked);
        form.tab->setText(c.tab);
        EXPECT_EQ(dialog.checkIsValid(), c.expected.isEmpty()) << c.output.toStdString();
        EXPECT_EQ(problems(form), c.expected) << c.output.toStdString();
        EXPECT_EQ(form.ok->isEnabled(), c.expected.isEmpty()) << c.output.toStdString();
    }

    // A toggle of the TAB box refreshes nothing until the next edit.
    form.input->setText(f.sxf);
    form.classifier->setText(f.rsc);
    form.output->setText(f.map);
    form.tabBox->setChecked(false);
    form.tab->setText(QStringLiteral("t.txt"));
    // Brings the form to a valid state first: the wrong TAB name t.txt is ignored while its box is
    // off.
    dialog.checkIsValid();
    ASSERT_TRUE(form.ok->isEnabled());
    QTest::mouseClick(form.tabBox, Qt::LeftButton);
    ASSERT_TRUE(form.tabBox->isChecked());
    EXPECT_TRUE(form.tab->isEnabled());
    EXPECT_TRUE(form.ok->isEnabled());
    // Typing at the end turns sheet.map into sheet.mapx. That edit triggers the check, which now
    // finds two faults: the output type and the TAB name that the ticked box made relevant.
    QTest::keyClick(form.output, Qt::Key_End);
    QTest::keyClicks(form.output, QStringLiteral("x"));
    EXPECT_FALSE(form.ok->isEnabled());
    EXPECT_EQ(problems(form).size(), 2);
}

// A classifier named in the exchange file wins if it exists. If it is gone, the first one in the
// folder by name is proposed, here A.rsc before b.rsc. A file such as c.RSC.txt does not count,
// which leaves the field empty and a problem listed.
TEST(SxfImportDialog, TheClassifierNamedInTheFileElseTheFirstBesideItByName)
{
    const struct
    {
        QString named;        // in the exchange file
        QStringList beside;   // classifier files in its folder
        QString expected;     // the file name the dialog proposes
    } cases[] = {{QStringLiteral("own.rsc"), {QStringLiteral("own.rsc"), QStringLiteral("a.rsc")}, QStringLiteral("own.rsc")},
                 {QStringLiteral("gone.rsc"), {QStringLiteral("b.rsc"), QStringLiteral("A.rsc")}, QStringLiteral("A.rsc")},
                 {QString(), {QStringLiteral("c.RSC.txt")}, QString()}};
    for (const auto &c : cases) {
        sxf::Exchange exchange = sxf::sampleExchange();
        exchange.classifier = c.named;
        const QString dir = norvia::testing::newScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("sheet.sxf"));
        ASSERT_TRUE(sxf::writeExchange(path, exchange));
        for (const QString &name : c.beside)
            ASSERT_TRUE(sxf::writeClassifier(QDir(dir).filePath(name), sxf::sampleClassifier()));
        gui::SxfImportDialog dialog(QFileInfo(path), nullptr);
        Form form(dialog);
        EXPECT_EQ(form.classifier->text(), c.expected.isEmpty() ? QString() : QDir(dir).filePath(c.expected))
            << c.named.toStdString();
        EXPECT_EQ(problems(form).contains(QStringLiteral("Не задано имя файла для классификатора")), c.expected.isEmpty());
    }
    // A site is imported as one; a file that is not there fills the input only.
    sxf::Exchange site = sxf::sampleExchange();
    // The empty nomenclature is what makes the sample a site; the proposed output then ends in
    // .sit instead of .map.
    site.nomenclature.clear();
    const Files f = sampleFiles(site);
    gui::SxfImportDialog siteDialog(QFileInfo(f.sxf), nullptr);
    EXPECT_EQ(Form(siteDialog).output->text(), QDir(f.dir).filePath(QStringLiteral("sheet.sit")));
    gui::SxfImportDialog none(QFileInfo(QDir(f.dir).filePath(QStringLiteral("нет.sxf"))), nullptr);
    Form form(none);
    EXPECT_TRUE(form.output->text().isEmpty());
    EXPECT_TRUE(form.classifier->text().isEmpty());
    // The input does not exist, and the classifier and the output have no name. The TAB adds
    // nothing because its box is off.
    EXPECT_EQ(problems(form).size(), 3);
}

TEST(SxfImportDialog, AnExistingOutputIsReplacedOnlyWhenTheUserSaysYes)
{
    for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        // A folder for each answer, so the files of one round cannot affect the next.
        const Files f = sampleFiles();
        {
            QFile former(f.map);
            ASSERT_TRUE(former.open(QIODevice::WriteOnly));
            // Six bytes of content: the size check below tells this file from an imported map,
            // which is larger than 100 bytes.
            former.write("former");
        }
        Answers answers(answer);
        gui::SxfImportDialog dialog(QFileInfo(f.sxf), nullptr);
        Form form(dialog);
        dialog.show();
        QTest::mouseClick(form.ok, Qt::LeftButton);
        // Exactly one box in both rounds: the question itself. Neither the refusal nor the
        // successful import raises another.
        ASSERT_EQ(answers.requests.size(), 1);
        EXPECT_EQ(answers.requests[0].title, QStringLiteral("Импорт SXF"));
        EXPECT_EQ(answers.requests[0].text, QStringLiteral("Файл '%1' уже существует.").arg(f.map));
        const bool replaced = answer == QMessageBox::Yes;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, replaced);
        EXPECT_EQ(dialog.resultFileName(), replaced ? f.map : QString());
        EXPECT_EQ(QFileInfo(f.map).size() > 100, replaced);
        EXPECT_TRUE(form.ok->isEnabled());
    }
}

TEST(SxfImportDialog, TheKitsProgressMovesTheBarAndCancelStopsItLeavingNoMap)
{
    const Files f = sampleFiles();
    Answers answers;
    gui::SxfImportDialog dialog(QFileInfo(f.sxf), nullptr);
    Form form(dialog);
    dialog.show();
    QList<int> values;
    bool stayedOpen = true;
    // Called from inside the click on OK, while the kit is still working. The start and end values
    // are left out because the checks hold only for an import under way.
    const auto watch = QObject::connect(form.bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
        values << value;
        if (value > 0 && value < 100) {
            // Neither OK nor the window's close button do anything meanwhile.
            EXPECT_FALSE(form.ok->isEnabled());
            dialog.close();
            // Collected in a flag that stays false once the dialog has vanished, and checked after
            // the click.
            stayedOpen = stayedOpen && dialog.isVisible();
        }
    });
    QTest::mouseClick(form.ok, Qt::LeftButton);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_GE(values.size(), 3);
    EXPECT_EQ(values.last(), 100);
    // No map was there before, so there was nothing to ask about.
    EXPECT_TRUE(answers.requests.isEmpty());
    // Has to go before the message below: it sets the bar to 42, and the handler would take that
    // for a running import, expect OK to be disabled and close the dialog.
    QObject::disconnect(watch);
    // The window's handler is registered for its id.
    EXPECT_EQ(kitSendMessage(std::int64_t(dialog.winId()), KIT_MESSAGE_PROGRESS, 42, 0), 0);
    EXPECT_EQ(form.bar->value(), 42);

    // Cancel once the bar moved: the kit stops at the answer, the dialog stays, idle.
    const Files g = sampleFiles();
    gui::SxfImportDialog cancelled(QFileInfo(g.sxf), nullptr);
    Form second(cancelled);
    cancelled.show();
    // The click on Cancel is made from within the progress report, so it reaches the dialog before
    // the kit gets its reply. The value 0 is skipped, so the cancelling starts after real
    // progress.
    QObject::connect(second.bar, &QProgressBar::valueChanged, &cancelled, [&](int value) {
        if (value > 0)
            QTest::mouseClick(second.cancel, Qt::LeftButton);
    });
    QTest::mouseClick(second.ok, Qt::LeftButton);
    EXPECT_TRUE(cancelled.isVisible());
    EXPECT_NE(cancelled.result(), QDialog::Accepted);
    EXPECT_TRUE(cancelled.resultFileName().isEmpty());
    EXPECT_FALSE(second.bar->isVisible());
    EXPECT_TRUE(second.ok->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(g.map));
    // Only the exchange file and the classifier remain, so the stopped import leaves no partial
    // file under any other name either.
    EXPECT_EQ(QDir(g.dir).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(answers.requests.isEmpty());
    // Idle again: Cancel ends the dialog.
    QTest::mouseClick(second.cancel, Qt::LeftButton);
    EXPECT_FALSE(cancelled.isVisible());

    // Cancel once the kit has written the map: the import counts.
    const Files h = sampleFiles();
    gui::SxfImportDialog late(QFileInfo(h.sxf), nullptr);
    Form third(late);
    late.show();
    QObject::connect(third.bar, &QProgressBar::valueChanged, &late, [&](int value) {
        if (value == 100)
            QTest::mouseClick(third.cancel, Qt::LeftButton);
    });
    QTest::mouseClick(third.ok, Qt::LeftButton);
    EXPECT_EQ(late.result(), QDialog::Accepted);
    EXPECT_EQ(late.resultFileName(), h.map);
    EXPECT_TRUE(QFileInfo::exists(h.map));
}

// Two failures that the dialog learns of in different ways. For the text file the kit reports an
// error, and the box shows the text for KIT_STRUCTURE. In the other round the kit reports none,
// but the map is missing when the dialog looks for it, so the text is the one for code 0.
TEST(SxfImportDialog, AFailedImportOrAMissingMapEndsInTheErrorBox)
{
    // The kit refuses a text exchange file; the map goes away before the kit returns.
    for (const bool text : {true, false}) {
        const Files f = sampleFiles();
        QString input = f.sxf;
        if (text) {
            input = QDir(f.dir).filePath(QStringLiteral("sheet.txf"));
            QFile file(input);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(".SIT MAP\n.END\n");
        }
        Answers answers(QMessageBox::Ok);
        gui::SxfImportDialog dialog(QFileInfo(input), nullptr);
        Form form(dialog);
        dialog.show();
        // Removes the finished map at the last report, before the import returns to the dialog. In
        // the text round there is no map, and the removal would do nothing.
        QObject::connect(form.bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
            if (value == 100)
                QFile::remove(f.map);
        });
        QTest::mouseClick(form.ok, Qt::LeftButton);
        ASSERT_EQ(answers.requests.size(), 1) << text;
        EXPECT_EQ(answers.requests[0].title, QStringLiteral("Импорт SXF"));
        EXPECT_EQ(answers.requests[0].text, text ? kitErrorText(KIT_STRUCTURE) : kitErrorText(0));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(form.ok->isEnabled());
        // After a failure the bar stays in view, whereas a cancelled import hides it.
        EXPECT_TRUE(form.bar->isVisible());
    }
}

TEST(SxfImportDialog, OpeningAnExchangeFileImportsItAndOpensTheNewMapWithItsTab)
{
    TypedSettings settings;
    settings.setValue(TypedSettings::Key::CreateTabAfterOpen, true);
    // The locator gets the address of a local object, so the settings have to be taken out again
    // before the test ends.
    serviceLocator.add(&settings);
    const Files f = sampleFiles();
    {
        Answers answers;
        PanoramaInterface kitMap;
        ASSERT_TRUE(kitMap.openMapFile(f.sxf));
        // Two paths are kept for one opening: the map that the kit works on, and the file that
        // counts as opened, which is the TAB when one was made.
        EXPECT_EQ(kitMap.getPanoramaOpenedFileInfo().absoluteFilePath(), f.map);
        EXPECT_EQ(kitMap.getOpenedFileInfo().absoluteFilePath(), f.tab);
        EXPECT_EQ(mapGetLayerCount(kitMap.mapHandle()), 2);
        kitMap.closeMap();
        QFile tab(f.tab);
        ASSERT_TRUE(tab.open(QIODevice::ReadOnly));
        EXPECT_TRUE(tab.readAll().contains("File \"sheet.map\""));
    }
    // Removed before the second block, which runs without the setting and expects that no TAB is
    // written.
    serviceLocator.remove(&settings);
    {
        // Through the provider: the definition names the new map; a cancelled dialog opens nothing.
        const Files g = sampleFiles();
        Answers answers;
        PanoramaDataProvider provider;
        auto definition = std::make_shared<dp::FileDefinition>(g.sxf, dp::Access_ReadOnly);
        auto source = provider.openDataSource(definition);
        ASSERT_TRUE(source);
        // The provider rewrites the caller's definition: it went in with the exchange file and
        // comes back with the path of the new map.
        EXPECT_EQ(definition->path(), g.map);
        EXPECT_FALSE(QFileInfo::exists(g.tab));
        // From here on the modal dialog is rejected. Opening must then throw OperationAborted and
        // not return an empty source, and no map may be left behind.
        answers.modal = QDialog::Rejected;
        const Files h = sampleFiles();
        EXPECT_THROW(provider.openDataSource(std::make_shared<dp::FileDefinition>(h.sxf, dp::Access_ReadOnly)),
                     err::OperationAborted);
        EXPECT_FALSE(QFileInfo::exists(h.map));
    }
}

TEST(SxfImportDialog, ATabThatCannotBeWrittenLeavesTheImportedMapAndTheDialogOpen)
{
    const Files f = sampleFiles();
    Answers answers(QMessageBox::Ok);
    gui::SxfImportDialog dialog(QFileInfo(f.sxf), nullptr);
    Form form(dialog);
    dialog.show();
    // The box is off at first, and the TAB name is taken into account only while it is ticked.
    QTest::mouseClick(form.tabBox, Qt::LeftButton);
    // The subfolder does not exist, so the file cannot be created there, while the name itself
    // passes the extension check.
    const QString tab = QDir(f.dir).filePath(QStringLiteral("нет/sheet.tab"));
    form.tab->setText(tab);
    QTest::mouseClick(form.ok, Qt::LeftButton);
    ASSERT_EQ(answers.requests.size(), 1);
    EXPECT_EQ(answers.requests[0].title, QStringLiteral("Импорт SXF"));
    EXPECT_TRUE(answers.requests[0].text.contains(tab)) << answers.requests[0].text.toStdString();
    // The map is written before the TAB is tried, so its name is set even though the dialog was
    // not accepted. A result file name alone therefore does not mean that the dialog ended with
    // success.
    EXPECT_EQ(dialog.resultFileName(), f.map);
    EXPECT_FALSE(dialog.tabCreated());
    EXPECT_TRUE(dialog.tabFileName().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(f.map));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
}
