/*
 * Turns a tessaro-render command line into RenderOptions with CLI11 and never touches a file or
 * the plug-in. describe() binds every option to a RenderOptions field, or to Texts for the tail,
 * and attaches validators so bad values are refused during the parse. parseRenderArguments() then
 * runs the parse, converts CLI11's exceptions into the help flag or an error text, and checks how
 * the file names combine with the other options. renderHelp() builds the same app again only to
 * print it.
 */
#include "tools/render_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// strtod skips leading white space itself, so it is refused here. The end pointer must reach the
// end of the text and the result must be finite. So "1x", " 5", "inf" and "1e999" are all refused.
bool toNumber(const std::string& text, double& value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

namespace {

std::string lowered(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Both bounds are inclusive. With whole set, a fraction is refused, so "512.5" fails for --block
// while "512" passes. An empty return string means the value is accepted.
CLI::Validator numberIn(double lo, double hi, const std::string& what, bool whole = false)
{
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double v = 0.0;
            if (!toNumber(text, v) || v < lo || v > hi || (whole && v != std::floor(v)))
                return "expects " + what + ", got \"" + text + "\"";
            return {};
        },
        "");
}

// The match ignores letter case, and the text is rewritten to its lower-case form. Used through
// transform(), this stores "FLOAT" as "float" in the bound field.
CLI::Validator oneOf(std::vector<std::string> names)
{
    return CLI::Validator(
        [names](std::string& text) -> std::string {
            const std::string key = lowered(text);
            if (std::find(names.begin(), names.end(), key) != names.end())
            {
                text = key;
                return {};
            }
            std::string list;
            for (const auto& n : names)
                list += (list.empty() ? "" : ", ") + n;
            return "expects one of " + list + ", got \"" + text + "\"";
        },
        "");
}

// --tail accepts either "auto" or seconds, so its text is kept here during the parse and resolved
// into tailAuto and tailSeconds afterwards.
struct Texts
{
    std::string tail = "auto";
};

void describe(CLI::App& app, RenderOptions& o, Texts& t, bool& version)
{
    app.name("tessaro-render");
    app.description(
        "Renders sound files through the Tessaro plug-in as a host would: silence with the transport\n"
        "stopped first (pre-roll), then the file from its first sample with the transport running,\n"
        "then the effects' tail.\n\n"
        "  tessaro-render IN OUT        render IN into OUT\n"
        "  tessaro-render OUT           render a built-in demo (a reverb and a delay) into OUT\n"
        "  tessaro-render --out-dir DIR IN...\n"
        "                               render each IN into DIR under its own name\n"
        "  tessaro-render --list        show the parameters, their values and entry names\n\n"
        "\"-\" reads standard input or writes standard output (WAV). An existing output is never\n"
        "replaced without --force, and never when it is the input; the result is written to a\n"
        "temporary file beside the output and moved into place only when the render succeeded.");
    app.footer("Exit status: 0 when everything was rendered, 1 when a file or the plug-in failed,\n"
               "2 when the command line was refused.");
    // TakeLast set through option_defaults() only affects options added after it, so files and
    // --set override it with TakeAll.
    app.set_help_flag("-h,--help", "Show this help and exit");
    // As with most tools, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--version", version, "Show the version and exit");
    app.add_option("files", o.files, "[IN] OUT, or the inputs with --out-dir")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--out-dir", o.outDir, "Render every input into DIR under its own name")->type_name("DIR");
    app.add_flag("-f,--force", o.force, "Replace existing output files");
    app.add_option("--preset", o.preset,
                   "Start from a preset file (.vstpreset, .fxp or .fxb) or a factory preset by\n"
                   "name (letter case ignored, as --list-presets shows them)")
        ->type_name("FILE|NAME");
    // allow_extra_args(false) makes each --set take exactly one word, so a file name after it
    // stays positional. The validator looks only at the first '=': "a=b=c" passes, while "=x",
    // "x=" and "x" are refused.
    app.add_option("--set", o.settings,
                   "Set a parameter by id or title (as --list shows it) to a normalised value\n"
                   "0..1 or, for a selector or stepped parameter, to an entry name:\n"
                   "--set fx1Id=DELAY --set delaytime=1/8 --set 42=0.3; may be repeated")
        ->type_name("NAME=VALUE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const size_t eq = text.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
                    return "expects NAME=VALUE, got \"" + text + "\"";
                return {};
            },
            ""));
    app.add_flag("--list", o.list, "Print every parameter: id, title, value, display text and entry names");
    app.add_flag("--list-presets", o.listPresets, "Print the factory presets by category");
    app.add_option("--save-preset", o.savePreset, "Write the resulting settings as a preset file")
        ->type_name("FILE.vstpreset");
    // capture_default_str() copies the bound field's value when the option is added, so the help
    // shows the RenderOptions defaults, such as 120.
    app.add_option("--tempo", o.tempo, "Host tempo in beats per minute")
        ->type_name("BPM")
        ->check(numberIn(20.0, 999.0, "beats per minute between 20 and 999"))
        ->capture_default_str();
    app.add_option("--preroll", o.prerollMs, "Silence processed before the file, transport stopped")
        ->type_name("MS")
        ->check(numberIn(0.0, 10000.0, "milliseconds between 0 and 10000"))
        ->capture_default_str();
    app.add_option("--tail", t.tail,
                   "Render on after the input: SECONDS, or auto (until the output stays below\n"
                   "-90 dBFS for 200 ms, at most 30 s); 0 keeps the input's length")
        ->type_name("SECONDS|auto")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                double v = 0.0;
                // This only validates and leaves the text unchanged, so "AUTO" reaches texts.tail
                // as typed and is lowered again after the parse.
                if (lowered(text) == "auto" || (toNumber(text, v) && v >= 0.0 && v <= 3600.0))
                    return {};
                return "expects auto or seconds between 0 and 3600, got \"" + text + "\"";
            },
            ""))
        ->capture_default_str();
    app.add_option("--bits", o.bits, "Sample format of the output (default: the input's)")
        ->type_name("16|24|32|float")
        ->transform(oneOf({"16", "24", "32", "float"}));
    app.add_option("--format", o.format, "File format of the output (default: from OUT's extension, else the input's)")
        ->type_name("wav|flac|aiff|ogg")
        ->transform(oneOf({"wav", "flac", "aiff", "ogg"}));
    app.add_flag("--mono", o.mono, "Render one-channel inputs in the plug-in's one-channel arrangement\n"
                                   "and write them as one-channel files (default: fed to both inputs\n"
                                   "of the stereo bus and written as stereo)");
    app.add_option("--block", o.block, "Block size handed to the plug-in")
        ->type_name("N")
        ->check(numberIn(1.0, 8192.0, "a block size between 1 and 8192", true))
        ->capture_default_str();
    app.add_option("--plugin", o.plugin, "The Tessaro.vst3 bundle to load (default: the first in ~/.vst3,\n"
                                      "../lib/vst3 beside the program, /usr/local/lib/vst3 and\n"
                                      "/usr/lib/vst3, else the build's)")
        ->type_name("BUNDLE");
    app.add_flag("-q,--quiet", o.quiet, "Print nothing but errors");
}

} // namespace

ParsedArguments parseRenderArguments(const std::vector<std::string>& arguments)
{
    ParsedArguments parsed;
    Texts texts;
    try
    {
        // In CLI11, CallForHelp derives from ParseError through Success, so its handler must come
        // before the ParseError one.
        CLI::App app;
        describe(app, parsed.options, texts, parsed.version);
        // CLI11 takes the arguments last one first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        parsed.help = true;
        return parsed;
    }
    catch (const CLI::ParseError& e)
    {
        parsed.error = e.what();
        return parsed;
    }
    catch (const std::exception& e)
    {
        parsed.error = e.what();
        return parsed;
    }
    // ok stays false here, so callers must check help and version before ok.
    if (parsed.version)
        return parsed;

    RenderOptions& o = parsed.options;
    // The validator has already proved the text is "auto" or a number from 0 to 3600, so
    // toNumber's result needs no check. "0" gives tailSeconds 0.
    o.tailAuto = lowered(texts.tail) == "auto";
    if (!o.tailAuto)
        toNumber(texts.tail, o.tailSeconds);

    // Only the first rule that matches is reported. For example, "--list -" leaves files as ["-"],
    // and its last entry is the output, so the request is refused because the listing and the
    // audio would share standard output.
    const size_t count = o.files.size();
    if (!o.outDir.empty() && count == 0)
        parsed.error = "--out-dir needs at least one input file";
    else if (count == 0 && !o.list && !o.listPresets && o.savePreset.empty())
        parsed.error = "no output file given";
    else if (o.outDir.empty() && count > 2)
        parsed.error = "too many file names: give IN OUT, or --out-dir DIR with several inputs";
    else if (!o.outDir.empty() && std::count(o.files.begin(), o.files.end(), "-") > 0)
        parsed.error = "\"-\" (standard input) has no name to render under in --out-dir";
    else if ((o.list || o.listPresets) && o.outDir.empty() && count > 0 && o.files.back() == "-")
        parsed.error = "--list writes to standard output, which carries the audio here";
    else if (std::any_of(o.files.begin(), o.files.end(), [](const std::string& f) { return f.empty(); }))
        parsed.error = "an empty file name was given";
    // ok is true exactly when no rule above set an error.
    parsed.ok = parsed.error.empty();
    return parsed;
}

std::string renderHelp()
{
    // A default-constructed options struct is used so the captured defaults shown in the help are
    // the struct's initial values. Nothing is parsed.
    RenderOptions o;
    Texts t;
    bool version = false;
    CLI::App app;
    describe(app, o, t, version);
    return app.help();
}
