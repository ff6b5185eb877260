/*
 * Keeps one reference to the main browser and runs JavaScript in its main frame. The console and
 * log functions turn their text into a string literal, wrap it in a call and hand that to the
 * general push, which takes its own copy of the reference and drops the code when there is none.
 * The literal is pure ASCII: text is decoded from UTF-8 and re-encoded as UTF-16 escapes.
 */
#include "Backend/JavaScriptPush.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace Quennix
{

namespace
{

// The pointer is copied under the lock and used outside it, so a push never holds the lock while the
// runtime works, and a clear during a push only drops the reference after that push.
struct MainBrowserSlot
{
    std::mutex mutex;
    client::BrowserPtr browser;
};

// A function-local static is built on first use, and safely so when several threads come first
// together.
MainBrowserSlot& slot()
{
    static MainBrowserSlot instance;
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
    // C0, C1 and F5 to FF never start a valid sequence, and 80 to BF only continue one. For C3 A9
    // the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9.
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
    // Refuses overlong forms (E0 80 80 would decode to 0), values past Unicode's end and encoded
    // surrogates.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return codePoint;
}

void pushCall(const char* function, const std::string& text)
{
    pushJavaScript(std::string(function) + "(" + javaScriptString(text) + ");");
}

} // namespace

void setMainBrowser(client::BrowserPtr browser)
{
    client::BrowserPtr previous;
    {
        std::lock_guard lock(slot().mutex);
        // The old reference moves to `previous`, declared outside the locked block, so it is
        // released after the mutex is free.
        previous = std::exchange(slot().browser, std::move(browser));
    }
}

void clearMainBrowser()
{
    setMainBrowser(nullptr);
}

client::BrowserPtr mainBrowser()
{
    std::lock_guard lock(slot().mutex);
    return slot().browser;
}

void pushJavaScript(const std::string& code)
{
    const client::BrowserPtr browser = mainBrowser();
    if (!browser)
        return;
    if (const client::FramePtr frame = browser->GetMainFrame())
        frame->ExecuteJavaScript(code, "", 0);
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

void consoleInfo(const std::string& text)
{
    pushCall("window.console.info", text);
}

void consoleWarn(const std::string& text)
{
    pushCall("window.console.warn", text);
}

void consoleError(const std::string& text)
{
    pushCall("window.console.error", text);
}

void logIfDeveloperMode(const std::string& text)
{
    pushCall("quennix.logIfDeveloperMode", text);
}

} // namespace Quennix
