#include "engine/parameters.h"

#include <cstdio>

namespace {

std::array<ParamInfo, kNumParameters> buildTable()
{
    std::array<ParamInfo, kNumParameters> t{};
    auto plain = [&t](int id, const char* title, double regDefault, float start) {
        t[id].title = title;
        t[id].kind = ParamKind::Plain;
        t[id].registeredDefault = regDefault;
        t[id].engineStart = start;
    };

    plain(0, "master d/w", 1, 1);
    for (int i = 0; i < 4; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "fx%dId", i + 1);
        plain(1 + i, name, 1, 0);
        std::snprintf(name, sizeof name, "fx%dbypass", i + 1);
        plain(5 + i, name, 0, 1);
    }
    plain(9, "rev3dry", 1, 1);
    plain(10, "rev3wet", 0.5, 0.5f);
    plain(11, "rev3size", 0.66, 0.66f);
    plain(12, "rev3locut", 0.85, 0.85f);
    plain(13, "rev3hicut", 0.15, 0.15f);
    plain(14, "rev1dry", 0.5, 1);
    plain(15, "rev1wet", 0.2, 0.6f);
    plain(16, "rev1size", 0.5, 0.5f);
    plain(17, "rev1filt", 0.5, 0.5f);
    plain(18, "fuzzdrive", 0.5, 0.5f);
    plain(19, "fuzzgain", 0.8, 0.8f);
    plain(20, "clipdrive", 0.1, 0.1f);
    plain(21, "cliptune", 0.5, 0.5f);
    plain(22, "fuzzeqldrive", 0.6, 0.6f);
    plain(23, "fuzzeqlmdrive", 0.6, 0.6f);
    plain(24, "fuzzeqhmdrive", 0.4, 0.4f);
    plain(25, "fuzzeqhdrive", 0.6, 0.6f);
    plain(26, "chorusmix", 0.7, 0.7f);
    plain(27, "chorusdelay", 0.4, 0.4f);
    plain(28, "chorusrate", 0.3, 0.3f);
    plain(29, "chorusdepth", 0.12, 0.12f);
    plain(30, "chorusspread", 0, 0);
    t[31].engineStart = 2.0f;
    t[32].engineStart = 0.5f;
    t[33].engineStart = 0.2f;
    plain(35, "overdrivegain", 0, 0.5f);
    plain(36, "overdriveDW", 0.5, 0.5f);
    plain(37, "flangermix", 0.47, 0.47f);
    plain(38, "flangerdelay", 0.1, 0.1f);
    plain(39, "flangerrate", 0.2, 0.2f);
    plain(40, "flangerdepth", 0.9, 0.9f);
    plain(41, "flangerfeedback", 0.75, 0.75f);
    plain(42, "delaymix", 0.5, 0.5f);
    plain(43, "delayvol", 0.75, 0.75f);
    plain(44, "delaytime", 0.5, 0.5f);
    plain(45, "delayfdbk", 0.25, 0.25f);
    plain(46, "delaytune", 0.5, 0.5f);
    plain(47, "delayping", 0, 0);
    plain(48, "delaysync", 1, 1);
    plain(49, "lpfiltcut", 1, 1);
    plain(50, "lpfiltres", 0, 0);
    plain(51, "lpfiltenv", 0, 0);
    plain(54, "hpfiltcut", 1, 0);
    plain(55, "hpfiltres", 0, 0);
    plain(56, "hpfiltenv", 0, 0);
    plain(59, "bpfiltcut", 1, 0.5f);
    plain(60, "bpfiltres", 0, 0);
    plain(61, "bpfiltenv", 0, 0);
    plain(64, "phaserate", 0.35, 0.35f);
    plain(65, "phaserfdbk", 0.5, 0.5f);
    plain(66, "phaserdepth", 0.7, 0.7f);
    plain(67, "panwave", 0, 0);
    plain(68, "panrate", 0, 0);
    plain(70, "panoffset", 1, 1);
    plain(71, "pansync", 1, 1);
    plain(72, "bitreduce", 0, 0);
    plain(73, "bitreducedw", 1, 1);
    plain(74, "vibratorate", 0.25, 0.25f);
    plain(75, "vibratodepth", 0.5, 0.5f);
    plain(76, "vibratowave", 0, 0);
    for (int k = 1; k <= 32; ++k)
    {
        char name[24];
        std::snprintf(name, sizeof name, "loopsize%d", k);
        plain(76 + k, name, 0, 0);
        std::snprintf(name, sizeof name, "loopgate%d", k);
        plain(109 + k, name, 1, 1);
        std::snprintf(name, sizeof name, "stepvalue%d", k);
        plain(144 + k, name, 0, (k % 2 == 1) ? 1.0f : 0.0f);
    }
    plain(143, "loopnbslice", 0, 0);
    plain(144, "looprange", 0, 0);
    plain(178, "mastervol", 1, 1);
    plain(179, "randomfx", 1, 1);
    plain(180, "randomparam", 0, 0);
    t[181] = ParamInfo{"Factory Presets", ParamKind::ProgramList, 0, 0};
    t[182] = ParamInfo{"Bypass", ParamKind::Bypass, 0, 0};
    plain(183, "knob speed", 1, 0);
    t[184] = ParamInfo{"SettingsTab", ParamKind::Hidden, 0, 0};
    return t;
}

std::array<int32_t, 171> buildOrder()
{
    std::array<int32_t, 171> order{};
    size_t n = 0;
    auto add = [&](int id) { order[n++] = id; };
    auto range = [&](int from, int to) {
        for (int id = from; id <= to; ++id)
            add(id);
    };
    range(0, 17);
    add(19);
    add(18);
    range(20, 30);
    range(35, 51);
    range(54, 56);
    range(59, 61);
    range(64, 68);
    range(70, 76);
    for (int k = 1; k <= 32; ++k)
    {
        add(76 + k);
        add(109 + k);
    }
    add(143);
    add(144);
    range(145, 176);
    add(178);
    add(179);
    add(180);
    add(183);
    add(184);
    add(181);
    add(182);
    return order;
}

const char* const kEffectNames[kNumEffects] = {
    "NO FX", "REVERB", "SYNTHVERB", "DISTOFUZZ", "RAGECLIP", "4BAND-FUZZ", "BIT REDUCER",
    "ST CHORUS", "OVERDRIVE", "FLANGER", "DELAY", "GATER", "AUTOPAN", "LP FILTER",
    "HP FILTER", "BP FILTER", "PHASER", "VIBRATO", "LOOPER"};

} // namespace

const std::array<ParamInfo, kNumParameters>& parameterTable()
{
    static const std::array<ParamInfo, kNumParameters> table = buildTable();
    return table;
}

const std::array<int32_t, 171>& registrationOrder()
{
    static const std::array<int32_t, 171> order = buildOrder();
    return order;
}

const char* effectName(int index)
{
    if (index < 0 || index >= kNumEffects)
        return "";
    return kEffectNames[index];
}
