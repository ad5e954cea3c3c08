#pragma once
// The JSON driver of workspaces: a definition opened with "MWS", or whose
// source is a ".mws" file, loads that workspace into the main window.

#include <norvia/dp/Json.h>

#include <QPointer>

class MainWindowImpl;

namespace norvia {

class JsonWorkspaceDriver : public dp::JsonDriver
{
public:
    static const char *const Id;

    explicit JsonWorkspaceDriver(MainWindowImpl *impl);

    // True for the definitions this driver opens.
    static bool isWorkspaceDefinition(const dp::JsonDefinition &definition);

    QString providerId() const override;
    QString displayText() const override;
    bool accepts(const dp::JsonDefinition &definition) const override;
    // 1 once loaded (the opener then adds the recent file); what the load throws passes on.
    int open(const dp::JsonDefinition &definition, const OpeningContext &context) override;

private:
    QPointer<MainWindowImpl> m_impl;
};

} // namespace norvia
