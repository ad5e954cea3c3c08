#pragma once
// The fixture of the start tests that run a script in the program: its own
// display, Russian texts, a scratch folder and the program's standard error
// kept there, and the JSON files the script writes back.

#include "ScriptFiles.h"

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <string>

namespace norvia::testing::script {

class ScriptProgramTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        registerGdalDrivers();
        ASSERT_TRUE(m_x.isRunning()) << m_x.error().toStdString();
        const QProcessEnvironment env = m_x.environment();
        QSettings settings(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        m_scratch = QDir(newScratchDir());
        m_program.setProcessEnvironment(env);
        m_program.setStandardErrorFile(m_scratch.filePath(QStringLiteral("stderr.txt")));
    }

    QJsonObject waitForJson(const QString &path, int timeoutMs = 60000)
    {
        if (!XvfbSession::waitUntil([&] { return QFileInfo::exists(path); }, timeoutMs))
            return {};
        return readJson(path).object();
    }

    std::string log() const { return fileText(m_scratch.filePath(QStringLiteral("stderr.txt"))).toStdString(); }

    XvfbSession m_x;
    QProcess m_program;
    QDir m_scratch;
};

} // namespace norvia::testing::script
