#pragma once
// How a long drawing (the pages of a report) tells its progress and learns
// that it was called off.

namespace norvia::render {

class ProgressContext
{
public:
    virtual ~ProgressContext();

    virtual bool isCanceled() const = 0;
    // `value` of `maximum` steps done.
    virtual void setProgress(int value, int maximum) = 0;
};

// A progress that only keeps what it was told; a copy keeps its own.
class ProgressContextImpl : public ProgressContext
{
public:
    bool isCanceled() const override { return m_canceled; }
    void cancel() { m_canceled = true; }
    void setProgress(int value, int maximum) override
    {
        m_value = value;
        m_maximum = maximum;
    }
    int value() const { return m_value; }
    int maximum() const { return m_maximum; }

private:
    bool m_canceled = false;
    int m_value = 0;
    int m_maximum = 0;
};

} // namespace norvia::render
