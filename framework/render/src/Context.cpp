/*
 * Sets up the resolution and viewport of a drawing pass.
 */
#include <norvia/render/Context.h>
#include <norvia/render/ProgressContext.h>

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace norvia::render {

// A NaN dpi means "take the device's"; the logical dpi comes from the device even when a dpi is
// given.
Context::Context(QPainter *painter, const Viewport *viewport, double dpi)
    : m_painter(painter), m_viewport(viewport),
      m_dpi(std::isnan(dpi) ? deviceDpi(painter ? painter->device() : nullptr) : dpi),
      m_logicalDpi(deviceDpi(painter ? painter->device() : nullptr))
{
}

PassProgress::~PassProgress() = default;

ProgressContext::~ProgressContext() = default;

double Context::deviceDpi(const QPaintDevice *device)
{
    return device ? double(device->logicalDpiX()) : defaultScreenLogicalDpi();
}

// Context gets the address of the helper's own copy, so the viewport passed in need not outlive
// the helper.
ContextHelper::ContextHelper(QPainter *painter, const ViewportImpl &viewport, double dpi)
    : detail::OwnViewport<ViewportImpl>{viewport}, Context(painter, &ownViewport, dpi)
{
}

} // namespace norvia::render
