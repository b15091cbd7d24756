// The user's manual against the code it describes: its tables are the ones the code writes,
// every effect, host parameter and factory preset is in the built site, every link and
// picture resolves, and every sound example plays and is the render of what its page says.

#include "manual_support.h"

#include "engine/parameters.h"
#include "presets/factory_presets.h"
#include "tools/manual_tables.h"
#include "tools/render.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace manualtest;

// A parse error fails the calling test through EXPECT but still returns whatever was parsed, so
// the checks that follow still run.
std::vector<FactoryPreset> factoryPresets()
{
    std::vector<FactoryPreset> presets;
    std::string error;
    EXPECT_TRUE(parseFactoryPresets(readFile(sourceDir() + "/presets/factory/factory.presets"), presets, error))
        << error;
    return presets;
}

// Each fragment that manualFragments writes from the factory presets must equal the committed file
// byte for byte. The folder must also hold no file that is no longer written.
TEST(ManualTables, TheCommittedTablesAreTheOnesTheCodeWrites)
{
    const std::string folder = sourceDir() + "/docs/manual/generated";
    std::set<std::string> expected;
    for (const ManualFragment& fragment : manualFragments(factoryPresets()))
    {
        expected.insert(fragment.name);
        EXPECT_EQ(readFile(folder + "/" + fragment.name), fragment.text)
            << fragment.name << " is out of date: run bash scripts/update-manual.sh --tables";
    }
    for (const std::string& name : listFolder(folder))
        EXPECT_TRUE(expected.count(name))
            << name << " is no longer written: run bash scripts/update-manual.sh --tables";
}

TEST(ManualTables, PicturesAndSoundsWereMadeFromTheCurrentSources)
{
    std::string stored = readFile(sourceDir() + "/docs/manual/assets.sha256");
    // Trailing spaces are trimmed as well as line breaks, because commandOutput strips only line
    // breaks from the script's output.
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == ' '))
        stored.pop_back();
    const std::string current = commandOutput("bash '" + sourceDir() + "/scripts/manual-fingerprint.sh'");
    // Empty output means the fingerprint script failed, since commandOutput gives empty text on a
    // nonzero exit.
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(stored, current) << "the pictures and sounds are out of date: run bash scripts/update-manual.sh";
}

TEST(ManualSite, EveryEffectHostParameterAndFactoryPresetIsInIt)
{
    const std::vector<FactoryPreset> presets = factoryPresets();
    const auto& table = parameterTable();
    // Effect indices start at 1. Each one needs a page named by its slug with its title, picture
    // and sound, plus every panel control and every factory preset that uses it.
    for (int effect = 1; effect < kNumEffects; ++effect)
    {
        const std::string slug = effectSlug(effect);
        const std::string page = readFile(siteDir() + "/effect-" + slug + ".html");
        ASSERT_FALSE(page.empty()) << effectName(effect);
        EXPECT_NE(page.find(std::string("<title>") + effectName(effect)), std::string::npos) << slug;
        EXPECT_NE(page.find("pictures/effect-" + slug + ".png"), std::string::npos) << slug;
        EXPECT_NE(page.find("sounds/" + slug + ".ogg"), std::string::npos) << slug;
        // Every control of the panel with the caption the window gives it, explained.
        for (int32_t id : effectTable()[static_cast<size_t>(effect)].panel)
        {
            // A control's label must start a table cell and also stand alone as a definition term.
            EXPECT_NE(page.find("<td>" + table[static_cast<size_t>(id)].label), std::string::npos) << slug << " " << id;
            EXPECT_NE(page.find("<dt>" + table[static_cast<size_t>(id)].label + "</dt>"), std::string::npos)
                << slug << " does not explain " << table[static_cast<size_t>(id)].label;
        }
        for (const FactoryPreset& preset : presets)
        {
            // A preset that places this effect in any slot must be named on the effect's page.
            if (std::count(preset.slots.begin(), preset.slots.end(), effect))
            {
                EXPECT_NE(page.find(preset.name), std::string::npos) << slug << " " << preset.name;
            }
        }
    }

    const std::string parameters = readFile(siteDir() + "/reference-parameters.html");
    for (int32_t id : registrationOrder())
    {
        const ParamInfo& p = table[static_cast<size_t>(id)];
        if (p.kind == ParamKind::Hidden)
            continue;
        // Hidden parameters are skipped. Every other parameter must appear as an id cell directly
        // followed by a title cell, with the line break between them exactly as the generator
        // writes it.
        EXPECT_NE(parameters.find("<td>" + std::to_string(id) + "</td>\n<td>" + p.title + "</td>"), std::string::npos)
            << id << " " << p.title;
    }

    const std::string presetPage = readFile(siteDir() + "/presets.html");
    for (const FactoryPreset& preset : presets)
        EXPECT_NE(presetPage.find("<td>" + preset.name + "</td>"), std::string::npos) << preset.name;
    const std::string soundPage = readFile(siteDir() + "/preset-sounds.html");
    for (const std::string& category : factoryCategories(presets))
        EXPECT_NE(soundPage.find(">" + category + "</h2>"), std::string::npos) << category;
}

TEST(ManualSite, EveryLinkAndPictureResolves)
{
    // Two passes over the site: the first collects every id on every page, so a link may point to
    // an anchor on any page, including one later in the listing; the second checks each href and
    // src.
    const std::regex reference(R"re((?:href|src)="([^"]*)")re");
    const std::regex anchor(R"re(id="([^"]*)")re");
    std::map<std::string, std::set<std::string>> anchors;
    const std::vector<std::string> pages = listFolder(siteDir());
    for (const std::string& name : pages)
        if (endsWith(name, ".html"))
        {
            const std::string text = readFile(siteDir() + "/" + name);
            for (std::sregex_iterator it(text.begin(), text.end(), anchor), end; it != end; ++it)
                anchors[name].insert((*it)[1]);
        }
    int checked = 0;
    for (const std::string& name : pages)
    {
        if (!endsWith(name, ".html"))
            continue;
        const std::string text = readFile(siteDir() + "/" + name);
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it)
        {
            std::string target = (*it)[1];
            // Nothing is loaded from the network: outside addresses are only plain links.
            if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0)
            {
                // The whole match starts with href or src. An outside address in src would be
                // loaded by the page, so only href may carry one.
                EXPECT_EQ(it->str().rfind("href", 0), 0u) << name << " loads " << target;
                continue;
            }
            const auto hash = target.find('#');
            const std::string fragment = hash == std::string::npos ? "" : target.substr(hash + 1);
            std::string file = hash == std::string::npos ? target : target.substr(0, hash);
            // A target of just "#section" points into the page itself.
            if (file.empty())
                file = name;
            EXPECT_TRUE(fileExists(siteDir() + "/" + file)) << name << " -> " << target;
            if (!fragment.empty())
            {
                // A file with no collected ids gets an empty set here, so any fragment pointing
                // into it fails.
                EXPECT_TRUE(anchors[file].count(fragment)) << name << " -> " << target;
            }
            ++checked;
        }
    }
    // Requiring over 100 checked references catches a pattern that silently matches nothing.
    EXPECT_GT(checked, 100);
}

struct Sound
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

// A file that cannot be opened gives zero channels, zero rate and no samples. The second resize
// trims the buffer to the frames actually read.
Sound readSound(const std::string& path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.channels = info.channels;
    sound.rate = info.samplerate;
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sound.samples.resize(static_cast<size_t>(sf_readf_float(file, sound.samples.data(), info.frames) * info.channels));
    sf_close(file);
    return sound;
}

// How far apart two sounds' level envelopes are: the mean difference in dB of the RMS
// level of each channel over windows of about 23 ms, across the windows where the
// reference is above -60 dBFS, for the whole sound and for its highs (the sample-to-sample
// difference). A lossy encoding keeps this within a fraction of a dB.
double envelopeDistance(const Sound& a, const Sound& reference, bool highs)
{
    constexpr size_t kWindow = 1024;
    const size_t channels = static_cast<size_t>(std::max(1, reference.channels));
    const size_t frames = std::min(a.samples.size(), reference.samples.size()) / channels;
    double total = 0.0;
    int counted = 0;
    // Windows start at multiples of 1024 frames; a partial last window is left out. In highs mode
    // the first frame has no earlier sample, so the sum starts at frame 1.
    for (size_t start = 0; start + kWindow <= frames; start += kWindow)
        for (size_t c = 0; c < channels; ++c)
        {
            double ea = 0.0, er = 0.0;
            for (size_t i = std::max<size_t>(start, 1); i < start + kWindow; ++i)
            {
                double x = a.samples[i * channels + c], y = reference.samples[i * channels + c];
                if (highs)
                {
                    x -= a.samples[(i - 1) * channels + c];
                    y -= reference.samples[(i - 1) * channels + c];
                }
                ea += x * x;
                er += y * y;
            }
            // The 1e-12 keeps log10 finite on digital silence, which reads as -120 dB and is then
            // skipped.
            const double levelR = 10.0 * std::log10(er / kWindow + 1e-12);
            if (levelR < -60.0)
                continue;
            total += std::fabs(10.0 * std::log10(ea / kWindow + 1e-12) - levelR);
            ++counted;
        }
    // With no window loud enough the distance is 100, so an empty or silent reference fails every
    // bound of 3 below.
    return counted > 0 ? total / counted : 100.0;
}

double envelopeDistance(const Sound& a, const Sound& reference)
{
    // The whole-band and highs distances are added, so a limit of 3 bounds both together.
    return envelopeDistance(a, reference, false) + envelopeDistance(a, reference, true);
}

// The energy of the difference relative to the energy of the reference.
double relativeError(const Sound& a, const Sound& reference)
{
    const size_t n = std::min(a.samples.size(), reference.samples.size());
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double d = a.samples[i] - reference.samples[i];
        error += d * d;
        energy += static_cast<double>(reference.samples[i]) * reference.samples[i];
    }
    // A silent reference gives 1.0, which passes the "differs by more than 0.01" check.
    return energy > 0.0 ? error / energy : 1.0;
}

// &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<". The search resumes one
// character after each replacement.
std::string htmlDecoded(std::string text)
{
    for (const auto& [entity, plain] : {std::pair{"&quot;", "\""}, std::pair{"&#x27;", "'"}, std::pair{"&#39;", "'"},
                                        std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), plain);
    return text;
}

TEST(ManualSounds, EverySoundPlaysAndIsTheRenderOfTheSettingsItsPageStates)
{
    const TemporaryFolder work;
    std::string error;
    // The dry signals are written fresh into a temporary folder. Every example is rendered from
    // them through the built bundle and compared with its committed ogg file.
    ASSERT_TRUE(writeManualSignals(work.path, error)) << error;
    const std::vector<SoundExample> examples = soundExamples();
    // There must be at least as many examples as effect indices from 1 up.
    ASSERT_GE(examples.size(), static_cast<size_t>(kNumEffects - 1));
    std::set<std::string> signals;
    for (const SoundExample& example : examples)
    {
        SCOPED_TRACE(example.name);
        signals.insert(example.signal);
        // The page is decoded first, so quotes in the stated arguments match the page's escaped
        // HTML.
        const std::string page = htmlDecoded(readFile(siteDir() + "/" + example.page + ".html"));
        EXPECT_NE(page.find("src=\"sounds/" + example.name + ".ogg\""), std::string::npos);
        EXPECT_NE(page.find("<code>tessaro-render " + example.signal + ".wav " + example.name + ".wav "
                            + example.arguments + "</code>"),
                  std::string::npos)
            << "the page does not state the settings";

        const std::string ogg = sourceDir() + "/docs/manual/sounds/" + example.name + ".ogg";
        // soxi -D prints the length in seconds; empty text means the file could not be read.
        const std::string seconds = commandOutput("soxi -D '" + ogg + "' 2>/dev/null");
        ASSERT_FALSE(seconds.empty()) << ogg << " does not play";
        EXPECT_GT(std::stod(seconds), 3.0);
        EXPECT_LT(std::stod(seconds), 8.0);

        std::vector<std::string> arguments = {work.path + "/" + example.signal + ".wav",
                                              work.path + "/" + example.name + ".wav"};
        for (const std::string& word : splitArguments(example.arguments))
            arguments.push_back(word);
        for (const char* extra : {"--plugin", TESSARO_BUNDLE, "--force", "--quiet"})
            arguments.emplace_back(extra);
        std::ostringstream out, log;
        ASSERT_EQ(runRender(arguments, out, log), 0) << log.str();
        const Sound rendered = readSound(work.path + "/" + example.name + ".wav");
        const Sound decoded = readSound(ogg);
        ASSERT_EQ(decoded.channels, rendered.channels);
        ASSERT_EQ(decoded.rate, rendered.rate);
        // The counts are interleaved samples, so 4096 allows 2048 frames of difference in stereo.
        EXPECT_NEAR(static_cast<double>(decoded.samples.size()), static_cast<double>(rendered.samples.size()), 4096.0);
        const Sound dry = readSound(work.path + "/" + example.signal + ".wav");
        // The render must differ from the dry signal by more than 1 % of its energy, or the stated
        // settings do nothing audible.
        EXPECT_GT(relativeError(rendered, dry), 0.01) << "the settings do not change the dry signal";
        const double fromRender = envelopeDistance(decoded, rendered);
        EXPECT_LT(fromRender, 3.0);
        // The committed file must sit nearer the fresh render than the dry input, so it belongs to
        // these settings.
        EXPECT_LT(fromRender, envelopeDistance(decoded, dry)) << "the file is nearer the dry signal than the render";
    }
    // Each dry signal used by an example must also have a playable ogg file that is close to the
    // freshly written wav.
    for (const std::string& signal : signals)
    {
        const std::string ogg = sourceDir() + "/docs/manual/sounds/" + signal + ".ogg";
        EXPECT_FALSE(commandOutput("soxi -D '" + ogg + "' 2>/dev/null").empty()) << ogg;
        EXPECT_LT(envelopeDistance(readSound(ogg), readSound(work.path + "/" + signal + ".wav")), 3.0) << signal;
    }
}

} // namespace
