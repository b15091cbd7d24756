// The built manual in a real browser (Debian's Chromium, headless): pictures of the index
// and an effect page at desktop and phone widths (in the test output folder, to look at),
// no page wider than a phone or a window at 200 % zoom, and the search box finding controls
// by the label the window shows, typed as a user types.

#include "manual_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace {

using namespace manualtest;

// Path of the browser binary, run through execv, which does no PATH search, so the browser must
// sit at exactly this path.
const char* const kChromium = "/usr/bin/chromium";

// Flags shared by the screenshot runs and the piped Browser: headless, no background traffic or
// updates, hidden scrollbars, and a profile folder the caller owns, so no two runs share state.
// The window size is the viewport that the screenshots and the width checks measure.
std::vector<std::string> chromiumFlags(const std::string& profile, int width, int height)
{
    return {kChromium,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--hide-scrollbars",
            "--user-data-dir=" + profile,
            "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
}

// Forks, and in the parent returns the child's pid at once (-1 if fork failed). In the child,
// output and errors go to /dev/null and execv replaces the process with the browser; exit status
// 127 means execv itself failed. Descriptors 3 and 4 are remapped only when commandsFd is given.
pid_t launch(const std::vector<std::string>& arguments, int commandsFd = -1, int repliesFd = -1)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // The browser reads commands from descriptor 3 and answers on 4.
    if (commandsFd >= 0)
    {
        // Both ends are first copied to descriptors of 10 or more, so the dup2 calls cannot close
        // one end while placing the other. For example, if repliesFd were 3, dup2(in, 3) would
        // close it before it could be copied to 4.
        const int in = fcntl(commandsFd, F_DUPFD, 10);
        const int out = fcntl(repliesFd, F_DUPFD, 10);
        dup2(in, 3);
        dup2(out, 4);
    }
    // Standard input stays inherited; only output and errors are silenced, so browser messages
    // stay out of the test log.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

std::string fileUrl(const std::string& page)
{
    return "file://" + siteDir() + "/" + page;
}

// A headless Chromium driven over its DevTools pipe.
class Browser
{
public:
    // Starts the browser on the page with the debugging pipe and finds the first page target in
    // the Target.getTargets reply. It then attaches in flattened mode, so later commands carry
    // only a sessionId, and loads the page again through open(). A failing step returns early and
    // leaves session empty, which ready() reports; the destructor still closes whatever was
    // opened.
    Browser(const std::string& page, int width, int height, double scale = 1.0)
    {
        int commands[2], replies[2];
        if (pipe(commands) != 0 || pipe(replies) != 0)
            return;
        auto arguments = chromiumFlags(profile.path, width, height);
        arguments.push_back("--remote-debugging-pipe");
        // A scale other than 1 is passed as the device scale factor; this is how the zoom200 entry
        // of kWidths is made.
        if (scale != 1.0)
            arguments.push_back("--force-device-scale-factor=" + std::to_string(scale));
        arguments.push_back(fileUrl(page));
        child = launch(arguments, commands[0], replies[1]);
        // The parent closes its copies of the child's ends, so once the browser exits, reading
        // fromBrowser gives end of file instead of blocking.
        close(commands[0]);
        close(replies[1]);
        toBrowser = commands[1];
        fromBrowser = replies[0];
        const std::string targets = send("Target.getTargets", "{}");
        std::smatch match;
        // The pattern requires the target's id to be followed directly by "type":"page", which
        // skips targets of other types.
        if (!std::regex_search(targets, match, std::regex(R"re("targetId":"([^"]+)","type":"page")re")))
            return;
        const std::string attached =
            send("Target.attachToTarget", "{\"targetId\":\"" + match[1].str() + "\",\"flatten\":true}");
        if (std::regex_search(attached, match, std::regex(R"re("sessionId":"([^"]+)")re")))
            session = match[1];
        // The tab may still show its first, empty document: load the page for certain.
        if (!session.empty() && !open(page))
            session.clear();
    }
    // The child is sent SIGTERM and reaped, so no zombie remains. The profile member is destroyed
    // after this body, so its folder is removed only after the browser has exited.
    ~Browser()
    {
        if (toBrowser >= 0)
            close(toBrowser);
        if (fromBrowser >= 0)
            close(fromBrowser);
        if (child > 0)
        {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool ready() const { return !session.empty(); }

    // Opens another page of the manual in the same tab and waits until it has loaded.
    bool open(const std::string& page)
    {
        // The old document is marked, so its own "complete" (the same page opened again, or a
        // navigation that has not begun yet) is never taken for the new one's.
        evaluate("window.leftBehind = true; location.href = '" + fileUrl(page) + "'");
        // 400 polls 50 ms apart give the page about 20 seconds to load. Each poll is itself one
        // evaluate round trip.
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            if (evaluate("!window.leftBehind && document.readyState === 'complete' && location.pathname.endsWith('/" +
                         page + "')") == "true")
                return true;
            usleep(50000);
        }
        return false;
    }

    // The reply to one command; empty on a timeout or a closed pipe.
    std::string send(const std::string& method, const std::string& params, bool inSession = false)
    {
        // Ids count up from 1 for each Browser, so every reply can be matched to the command that
        // asked for it.
        const int id = ++lastId;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
        if (inSession)
            message += ",\"sessionId\":\"" + session + "\"";
        message += "}";
        // Messages on the pipe end with a NUL byte in both directions; the loop below splits
        // pending on the same byte.
        message.push_back('\0');
        if (write(toBrowser, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            return {};
        // Requiring "," or "}" after the number keeps id 1 from matching the reply to id 12.
        const std::regex mine("\"id\":" + std::to_string(id) + "[,}]");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Complete messages with another id, such as events, are dropped. Bytes after the last
            // NUL stay in pending and are read by the next call.
            const auto end = pending.find('\0');
            if (end != std::string::npos)
            {
                const std::string reply = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (std::regex_search(reply, mine))
                    return reply;
                continue;
            }
            pollfd p{fromBrowser, POLLIN, 0};
            // Each poll waits at most one second, so the 30-second deadline is checked again even
            // while the browser is silent.
            if (poll(&p, 1, 1000) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fromBrowser, buffer, sizeof buffer);
            // A return of 0 means the browser closed its end; a read error also ends the call with
            // an empty reply.
            if (n <= 0)
                return {};
            pending.append(buffer, static_cast<size_t>(n));
        }
        return {};
    }

    // The value of a script as JSON text ("true", "\"a b\"", "3").
    std::string evaluate(const std::string& expression)
    {
        // Only double quotes and backslashes are escaped, so the script fits inside a JSON string:
        // a"b is sent as a\"b.
        std::string quoted;
        for (char c : expression)
        {
            if (c == '"' || c == '\\')
                quoted.push_back('\\');
            quoted.push_back(c);
        }
        const std::string reply =
            send("Runtime.evaluate", "{\"expression\":\"" + quoted + "\",\"returnByValue\":true,\"awaitPromise\":true}",
                 true);
        std::smatch match;
        // Takes the first "value" in the reply: either a quoted string with its escapes kept, or
        // the text up to the next comma or brace. Strings therefore keep their quotes, while 1+2
        // gives 3.
        if (std::regex_search(reply, match, std::regex(R"re("value":((?:"(?:[^"\\]|\\.)*")|[^,}]*))re")))
            return match[1];
        return {};
    }

    // Input.insertText delivers text to the focused element, so the page's input handlers run. The
    // text is placed in the JSON as it is, without escaping.
    void type(const std::string& text) { send("Input.insertText", "{\"text\":\"" + text + "\"}", true); }

private:
    // Every Browser has its own profile folder, which is removed when the Browser is destroyed.
    TemporaryFolder profile;
    pid_t child = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    int lastId = 0;
    std::string session;
    // pending holds bytes read past the last complete message, waiting for the next send.
    std::string pending;
};

struct Width
{
    const char* name;
    int width;
    int height;
    double scale;
};

// The screenshot test skips zoom200, because it has a scale other than 1; only the piped width
// test uses that entry.
const Width kWidths[] = {
    {"desktop", 1280, 900, 1.0},
    {"phone", 390, 844, 1.0},
    {"zoom200", 1280, 900, 2.0},
};

// The PNG header's size fields.
bool pngSize(const std::string& data, int& width, int& height)
{
    // A PNG's bytes 1 to 3 read "PNG". The IHDR width and height are big-endian 32-bit words at
    // offsets 16 and 20, so 24 bytes is the minimum. For example, 00 00 05 00 at offset 16 reads
    // as 1280.
    if (data.size() < 24 || data.compare(1, 3, "PNG") != 0)
        return false;
    auto word = [&](size_t at) {
        return (static_cast<unsigned char>(data[at]) << 24) | (static_cast<unsigned char>(data[at + 1]) << 16)
               | (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
    };
    width = static_cast<int>(word(16));
    height = static_cast<int>(word(20));
    return true;
}

// Each page and width pair runs its own browser with --screenshot and waits for it to exit. The
// test then checks that the image has the window's exact size. The pictures stay in the build's
// test-output folder.
TEST(ManualBrowser, IndexAndAnEffectPageRenderAtDesktopAndPhoneWidths)
{
    const std::string folder = std::string(TESSARO_BUILD_DIR) + "/test-output/manual-site";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (const char* page : {"index", "effect-delay"})
        for (const Width& w : kWidths)
        {
            if (w.scale != 1.0)
                continue;
            SCOPED_TRACE(std::string(page) + " " + w.name);
            const TemporaryFolder profile;
            const std::string shot = folder + "/" + page + "-" + w.name + ".png";
            // The old picture is removed first, so a browser that writes nothing cannot pass on an
            // earlier run's file.
            std::remove(shot.c_str());
            auto arguments = chromiumFlags(profile.path, w.width, w.height);
            arguments.push_back("--screenshot=" + shot);
            arguments.push_back(fileUrl(std::string(page) + ".html"));
            const pid_t child = launch(arguments);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            int width = 0, height = 0;
            const std::string png = readFile(shot);
            ASSERT_TRUE(pngSize(png, width, height)) << shot;
            EXPECT_EQ(width, w.width);
            EXPECT_EQ(height, w.height);
            // A page of text and pictures, not an empty or error page.
            EXPECT_GT(png.size(), 20000u);
        }
}

TEST(ManualBrowser, NoPageIsWiderThanAPhoneOrAWindowAt200PercentZoom)
{
    for (const Width& w : kWidths)
    {
        // One browser per width is reused for every page through open(), which starts from
        // index.html.
        Browser browser("index.html", w.width, w.height, w.scale);
        ASSERT_TRUE(browser.ready()) << w.name;
        for (const char* page : {"index.html", "window.html", "effect-delay.html", "effect-looper.html",
                                 "reference-parameters.html", "presets.html"})
        {
            SCOPED_TRACE(std::string(page) + " " + w.name);
            ASSERT_TRUE(browser.open(page));
            // Wide tables scroll inside themselves; the page itself never does sideways.
            EXPECT_EQ(browser.evaluate("document.documentElement.scrollWidth <= innerWidth"), "true")
                << browser.evaluate("document.documentElement.scrollWidth + ' > ' + innerWidth");
            // The computed body font size must be 16px at every width, the zoomed window included.
            EXPECT_EQ(browser.evaluate("getComputedStyle(document.body).fontSize"), "\"16px\"");
        }
    }
}

TEST(ManualBrowser, TheSearchBoxFindsControlsByTheirLabel)
{
    struct Case
    {
        const char* typed;
        const char* page;
    };
    const Case cases[] = {
        {"RESONANCE", "effect-lp-filter.html"},  {"PINGPONG", "effect-delay.html"},
        {"ABSORPTION", "effect-synthverb.html"}, {"lo mid drive", "effect-4band-fuzz.html"},
        {"Cassette Wobble", "presets.html"},     {"stepvalue12", "reference-parameters.html"},
    };
    // The box is cleared and focused by script before each case, then text is inserted as typed
    // input. Each case expects a link whose href contains the page holding that label.
    Browser browser("effect-reverb.html", 1280, 900);
    ASSERT_TRUE(browser.ready());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        browser.evaluate("(() => { const b = document.getElementById('search-box'); b.value = ''; b.focus(); "
                         "return 1; })()");
        browser.type(c.typed);
        // evaluate returns strings as JSON, so the expected value is the typed text wrapped in
        // quotes.
        EXPECT_EQ(browser.evaluate("document.getElementById('search-box').value"), "\"" + std::string(c.typed) + "\"");
        // The search index must hold over 100 entries, so a missing link is not blamed on an empty
        // index.
        EXPECT_EQ(browser.evaluate("window.TESSARO_SEARCH.length > 100"), "true");
        const std::string links = browser.evaluate(
            "Array.from(document.querySelectorAll('#search-results a')).map(a => a.getAttribute('href')).join(' ')");
        // The hrefs are joined with spaces and searched as one text, so a link with an anchor,
        // such as page.html#id, still matches.
        EXPECT_NE(links.find(c.page), std::string::npos) << links;
    }
    browser.evaluate(
        "(() => { const b = document.getElementById('search-box'); b.value = ''; b.focus(); return 1; })()");
    browser.type("zzzqqq");
    // Text that matches no label must leave no result links.
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#search-results a').length"), "0");
}

} // namespace
