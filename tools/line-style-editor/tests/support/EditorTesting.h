#pragma once
// Helpers of the editor's tests: scripted dialog answers, small pen files
// and pixel counts of grabbed images.

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/style/TorvelStrokePattern.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QMessageBox>
#include <QStringList>

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace editor_testing {

using norvia::gui::DialogAnswer;
using norvia::gui::DialogRequest;

// One expected dialog and what the user does in it; `action` runs while the
// dialog is asked for (a test works the dialog there).
struct Reply
{
    DialogRequest::Kind kind = DialogRequest::Message;
    DialogAnswer answer;
    std::function<void()> action;

    static Reply button(QMessageBox::StandardButton pressed)
    {
        Reply r;
        r.answer.button = pressed;
        return r;
    }
    static Reply file(DialogRequest::Kind kind, const QString &path)
    {
        Reply r;
        r.kind = kind;
        if (!path.isEmpty())
            r.answer.paths = QStringList{path};
        return r;
    }
    static Reply cancelled(DialogRequest::Kind kind) { return file(kind, QString()); }
    static Reply modal(int result, std::function<void()> work = {})
    {
        Reply r;
        r.kind = DialogRequest::Modal;
        r.answer.button = result;
        r.action = std::move(work);
        return r;
    }
};

// Answers the dialogs in the given order; a dialog of another kind than
// expected, or one too many, fails the test and is cancelled.
class ScriptedDialogs
{
public:
    explicit ScriptedDialogs(QList<Reply> replies = {})
        : m_replies(std::move(replies)), m_scope([this](const DialogRequest &request) { return answer(request); })
    {
    }
    ~ScriptedDialogs()
    {
        EXPECT_TRUE(m_replies.isEmpty()) << m_replies.size() << " expected dialog(s) never came";
    }

    void expect(const Reply &reply) { m_replies.append(reply); }
    const QList<DialogRequest> &asked() const { return m_asked; }

private:
    DialogAnswer answer(const DialogRequest &request)
    {
        m_asked.append(request);
        if (m_replies.isEmpty()) {
            ADD_FAILURE() << "Unexpected dialog \"" << request.title.toStdString() << "\": "
                          << request.text.toStdString();
            DialogAnswer cancelled;
            cancelled.button = QMessageBox::Cancel;
            cancelled.cancel = true;
            return cancelled;
        }
        const Reply reply = m_replies.takeFirst();
        EXPECT_EQ(request.kind, reply.kind) << request.title.toStdString();
        if (reply.action)
            reply.action();
        return reply.answer;
    }

    QList<Reply> m_replies;
    QList<DialogRequest> m_asked;
    norvia::gui::ScopedDialogAnswerer m_scope;
};

// The platform's first binding of a standard key (Back is Alt+Left here).
inline void sendStandardKey(QWidget *widget, QKeySequence::StandardKey key)
{
    const QKeySequence sequence = QKeySequence::keyBindings(key).value(0);
    ASSERT_FALSE(sequence.isEmpty());
    const int combined = sequence[0];
    QTest::keyClick(widget, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

inline std::unique_ptr<norvia::TorvelStrokePattern> readPattern(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    return norvia::TorvelStrokePattern::readSerializedTextFile(&file);
}

// A solid main line in the current text form: `offset` tells the files apart.
inline QByteArray lineBlock(double offset, bool styleColor = true, const char *color = "4278190080",
                            bool enabled = true)
{
    return QByteArray("torvelSubPattern {\n"
                      "\tmainLine {\n"
                      "\t\tenabled : ")
        + (enabled ? "true" : "false")
        + "\n"
          "\t\tuseStyleColor : "
        + (styleColor ? "true" : "false")
        + "\n"
          "\t\tdefaultColor {\n"
          "\t\t\tcolor : "
        + color
        + "\n"
          "\t\t}\n"
          "\t\tuseStyleWidth : true\n"
          "\t\tbaseWidth : 1\n"
          "\t\tdefaultWidth {\n"
          "\t\t\tunit : \"px\"\n"
          "\t\t\tvalue : 1\n"
          "\t\t}\n"
          "\t\topacity : 1\n"
          "\t\tjoinStyle {\n"
          " \"BevelJoin\"\n"
          "\t\t}\n"
          "\t\tcapStyle {\n"
          " \"FlatCap\"\n"
          "\t\t}\n"
          "\t\toffset : "
        + QByteArray::number(offset)
        + "\n"
          "\t\tdashPattern {\n"
          "\t\t}\n"
          "\t\tdashOffset : 0\n"
          "\t}\n"
          "}\n";
}

inline QByteArray penFile(std::initializer_list<double> offsets)
{
    QByteArray bytes;
    for (const double offset : offsets)
        bytes += lineBlock(offset);
    return bytes + "phaseOffset {\n\telement : 0\n}\n";
}

// The list offsets of the pattern's main lines, in list order.
inline QList<double> lineOffsets(const norvia::TorvelStrokePattern &pattern)
{
    QList<double> offsets;
    for (const auto &sub : pattern.subPatterns())
        offsets << sub->line->offset;
    return offsets;
}

inline int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &match)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

inline bool isDark(QRgb rgb)
{
    return qGray(rgb) < 100;
}

// Neither near black nor near white: the mark of antialiasing.
inline bool isIntermediateGrey(QRgb rgb)
{
    const int g = qGray(rgb);
    return g > 30 && g < 225;
}

} // namespace editor_testing
