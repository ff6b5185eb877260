#include "Backend/PagePush.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Quennix
{

namespace
{

// The push is copied under the lock and called outside it, so a push never holds the lock while the
// page works, and a replacement during a push only drops the old one after that push.
struct PushSlot
{
    std::mutex mutex;
    std::shared_ptr<const PagePushThen> push;
    std::shared_ptr<const LiveDataPush> liveData;
    std::shared_ptr<const std::function<PageBacklog()>> backlog;
};

PushSlot& slot()
{
    static PushSlot instance;
    return instance;
}

void appendEscape(std::string& out, std::uint32_t unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

// Decodes one UTF-8 sequence at `i`; returns U+FFFD and consumes one byte when it is malformed.
std::uint32_t nextCodePoint(const std::string& text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int length = 0;
    std::uint32_t codePoint = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    else
    {
        ++i;
        return 0xFFFD;
    }
    if (i + length > text.size())
    {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
        {
            ++i;
            return 0xFFFD;
        }
        codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return codePoint;
}

// Waiting sources, once each, and whether a push of theirs is on its way to the page.
struct LivePacer
{
    std::mutex mutex;
    std::vector<std::weak_ptr<LivePushSource>> waiting;
    bool inFlight = false;
};

LivePacer& pacer()
{
    static LivePacer instance;
    return instance;
}

// Hands `items` to the page's LiveData as a script, where no carrier of data is installed.
std::string liveDataScript(const std::string& items)
{
    return "LiveData.receive(" + items + ");";
}

void endLivePush()
{
    std::lock_guard lock(pacer().mutex);
    pacer().inFlight = false;
}

} // namespace

void setPagePush(PagePush push)
{
    if (!push)
        return setPagePushThen(nullptr);
    setPagePushThen(
        [push = std::move(push)](const std::string& code, std::function<void()> done)
        {
            push(code);
            if (done)
                done();
        });
}

void setPagePushThen(PagePushThen push)
{
    auto next = push ? std::make_shared<const PagePushThen>(std::move(push)) : nullptr;
    std::lock_guard lock(slot().mutex);
    slot().push = std::move(next);
}

void setLiveDataPush(LiveDataPush push)
{
    auto next = push ? std::make_shared<const LiveDataPush>(std::move(push)) : nullptr;
    std::lock_guard lock(slot().mutex);
    slot().liveData = std::move(next);
}

void pushJavaScript(const std::string& code)
{
    pushJavaScript(code, nullptr);
}

void pushJavaScript(const std::string& code, std::function<void()> done)
{
    std::shared_ptr<const PagePushThen> push;
    {
        std::lock_guard lock(slot().mutex);
        push = slot().push;
    }
    if (push)
        (*push)(code, std::move(done));
    else if (done)
        done();
}

void setPageBacklog(std::function<PageBacklog()> backlog)
{
    auto next = backlog ? std::make_shared<const std::function<PageBacklog()>>(std::move(backlog)) : nullptr;
    std::lock_guard lock(slot().mutex);
    slot().backlog = std::move(next);
}

PageBacklog pageBacklog()
{
    std::shared_ptr<const std::function<PageBacklog()>> backlog;
    {
        std::lock_guard lock(slot().mutex);
        backlog = slot().backlog;
    }
    return backlog ? (*backlog)() : PageBacklog{};
}

std::string javaScriptString(const std::string& text)
{
    std::string literal = "\"";
    literal.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c >= 0x20 && c < 0x7F)
        {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
            ++i;
            continue;
        }
        std::uint32_t codePoint = static_cast<unsigned char>(c);
        if (codePoint < 0x80)
            ++i;
        else
            codePoint = nextCodePoint(text, i);
        if (codePoint >= 0x10000)
        {
            appendEscape(literal, 0xD800 + ((codePoint - 0x10000) >> 10));
            appendEscape(literal, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
        else
            appendEscape(literal, codePoint);
    }
    return literal + "\"";
}

void LivePushSource::close()
{
    std::lock_guard lock(mutex_);
    take_ = nullptr;
}

std::string LivePushSource::take()
{
    std::lock_guard lock(mutex_);
    return take_ ? take_() : std::string();
}

void pushLiveDataSoon(const std::shared_ptr<LivePushSource>& source)
{
    {
        std::lock_guard lock(pacer().mutex);
        auto& waiting = pacer().waiting;
        const bool listed = std::any_of(waiting.begin(), waiting.end(),
                                        [&](const std::weak_ptr<LivePushSource>& w) { return w.lock() == source; });
        if (!listed)
            waiting.push_back(source);
    }
    pushWaitingLiveData();
}

void pushWaitingLiveData()
{
    std::vector<std::weak_ptr<LivePushSource>> sources;
    {
        std::lock_guard lock(pacer().mutex);
        if (pacer().inFlight || pacer().waiting.empty())
            return;
        pacer().inFlight = true;
        sources.swap(pacer().waiting);
    }
    // Only the caller that set inFlight gets here until the push has run, so pushes keep each source's order.
    try
    {
        std::string items = "[";
        for (const auto& weak : sources)
            if (const auto source = weak.lock())
                try
                {
                    if (std::string item = source->take(); !item.empty())
                        items += (items.size() == 1 ? "" : ",") + item;
                }
                catch (const std::exception&)
                {
                    // That source's data are skipped; the others' still go.
                }
        if (items.size() == 1)
            return endLivePush();
        items += ']';
        std::shared_ptr<const LiveDataPush> push;
        {
            std::lock_guard lock(slot().mutex);
            push = slot().liveData;
        }
        if (push)
            (*push)(items, endLivePush);
        else
            pushJavaScript(liveDataScript(items), endLivePush);
    }
    catch (...)
    {
        // Lost with this push (out of memory); later data go with later pushes.
        endLivePush();
    }
}

std::string errorNoticeScript(const std::string& title, const std::string& text)
{
    return "if (typeof Utils !== 'undefined') Utils.createGritterError(" + javaScriptString(title) +
           ", Utils.escapeHtml(" + javaScriptString(text) + "));";
}

std::string deviceMenuCall(const std::string& call)
{
    return "if (window.quennix && quennix.deviceMenu) quennix.deviceMenu." + call + ";";
}

} // namespace Quennix
