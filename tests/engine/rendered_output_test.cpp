// Work on the engine's speed must not change what it produces: every effect, in blocks of
// several sizes, in stereo and in mono, under a moving master volume, renders to the same
// bits, scope bytes, peaks and step reports as the engine did when these fingerprints
// were taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/tessaro_fx.h"

namespace {

// Folds bytes into a 64-bit FNV-1a hash, so a whole render reduces to one number. Floats are
// hashed as raw bits, so the hash changes with any output bit, even the sign of a zero.
class Fingerprint
{
public:
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Each byte is XORed in and then multiplied by the FNV prime, wrapping mod 2^64. The order
        // of the bytes is part of the result, so reordering the add calls changes every
        // fingerprint.
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    // Hashes the value's bytes as they sit in memory, so the result follows the type's size and
    // byte order.
    template <typename T>
    void add(const T& value)
    {
        add(&value, sizeof value);
    }
    uint64_t value() const { return hash; }

private:
    // Starts at the FNV-1a offset basis; value() reads the running hash without resetting it.
    uint64_t hash = 0xcbf29ce484222325ull;
};

// One row of the first table: the effect to load into slot one, the frames per process call, 1 for
// mono or 2 for stereo, and the fingerprint render must return.
struct Case
{
    int effect;
    int block;
    int channels;
    uint64_t expected;
};

// A control the host turns at a given frame (applied before the block holding it).
struct Move
{
    int frame;
    int id;
    double value;
};

constexpr double kRate = 48000.0;
// At kRate this is half a second: 24000 / 48000.
constexpr int kFrames = 24000;

// Builds a fresh engine for each call so no state carries over between cases. It then runs the
// engine block by block over `frames` samples of a fixed synthetic signal and hashes every output
// sample and every status read. The input depends only on the absolute frame index, never on
// `block`, so all block sizes feed identical audio. Their fingerprints still differ, because
// control changes land on block starts.
uint64_t render(int effect, int block, int channels, const std::vector<Move>& moves = {}, double rate = kRate,
                int frames = kFrames)
{
    TessaroFX fx;
    // 4096 is the largest block any case here passes to process.
    fx.resume(rate, 4096);
    fx.setParameter(kFx1Id, effectValue(effect));
    // A master dry/wet of 0.75 mixes the dry copy with the slots' output, so neither path drops
    // out of the hash.
    fx.setParameter(kMasterDryWet, 0.75);
    TransportRecord transport;
    // The transport is reported as playing, with tempo and bar position valid, so anything that
    // reads it sees a musical clock moving at 125 BPM.
    transport.contextValid = transport.transportPlaying = transport.projectTimeMusicValid = true;
    transport.tempoValid = transport.barPositionValid = true;
    transport.tempo = 125.0;
    transport.sampleRate = rate;

    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<int8_t> scope(TessaroFX::kScopeSize);
    Fingerprint print;
    // A fixed seed regenerates the same noise on every call, which is what lets a fingerprint be
    // compared across runs and builds.
    uint32_t seed = 12345;
    for (int done = 0; done < frames; done += block)
    {
        // The last block is shorter when block does not divide frames. For example, 24000 in
        // blocks of 61 ends with 24000 - 393 × 61 = 27 frames, and in blocks of 512 with 448.
        const int n = std::min(block, frames - done);
        // The volume moves twice and settles in between, so both master paths run.
        if (done <= 4096 && done + n > 4096)
            fx.setParameter(kMasterVol, 0.3);
        // Each condition picks the one block whose span [done, done + n) holds the frame, and the
        // change is made before that block runs. With blocks of 512 the block starting at 15872
        // takes the 0.9, 128 frames early. With blocks of 61 the 0.3 arrives at 4087, nine frames
        // early.
        if (done <= 16000 && done + n > 16000)
            fx.setParameter(kMasterVol, 0.9);
        // Moves are set after the two fixed volume steps, so a move in the same block overrides
        // them. Moves sharing a frame are set in list order.
        for (const Move& move : moves)
            if (done <= move.frame && done + n > move.frame)
                fx.setParameter(move.id, move.value);
        for (int i = 0; i < n; ++i)
        {
            // 32-bit linear congruential step; unsigned arithmetic wraps mod 2^32.
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
            // Time comes from the absolute frame done + i, so the sine phase runs on across block
            // boundaries whatever the block size.
            const double t = (done + i) / rate;
            left[i] = static_cast<float>(0.6 * std::sin(2.0 * M_PI * 220.0 * t)) + 0.1f * noise;
            // Right gets a different frequency and phase and the noise with opposite sign, so a
            // channel swap or a mono collapse would change the hash.
            right[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 330.0 * t + 0.5)) - 0.1f * noise;
        }
        transport.projectTimeSamples = done;
        // Musical position in quarter notes at 125 BPM. For example, frame 24000 at 48 kHz is 0.5
        // s, which is 1.0417 beats.
        transport.projectTimeMusic = done / rate * 125.0 / 60.0;
        // Bar start as a whole multiple of four beats: 5.2 beats gives 4.
        transport.barPositionMusic = std::floor(transport.projectTimeMusic / 4.0) * 4.0;
        // Transport and channel layout are set again before every block.
        fx.setTransport(transport);
        fx.setChannels(channels, channels);
        // In mono both entries point at left, so the engine sees one buffer twice and only left
        // carries output.
        float* buffers[2] = {left.data(), channels == 2 ? right.data() : left.data()};
        // Processed in place: inputs and outputs are the same arrays, so after the call left and
        // right hold the output hashed next.
        fx.process(buffers, buffers, n);
        print.add(left.data(), sizeof(float) * static_cast<size_t>(n));
        if (channels == 2)
            print.add(right.data(), sizeof(float) * static_cast<size_t>(n));

        // The editor reads its status every few blocks, as its timer would.
        if ((done / block) % 7 == 6 || done + n == frames)
        {
            // Reads happen on every seventh block (index 6, 13, 20 and so on) and once more on the
            // final block. Blocks of 512 give 47 blocks; the last, index 46, is caught only by the
            // second clause since 46 % 7 is 4.
            const TessaroFX::Status status = fx.takeStatus(scope.data(), static_cast<int32_t>(scope.size()));
            // Only the first scopeCount bytes are hashed; the rest of scope may still hold bytes
            // from an earlier read.
            print.add(scope.data(), static_cast<size_t>(status.scopeCount));
            // Peaks, step flag, step and slice are hashed as raw bytes in this fixed order.
            print.add(status.peaks);
            print.add(status.stepChanged);
            print.add(status.step);
            print.add(status.slice);
        }
    }
    return print.value();
}

// Effects 0 to 18, each in five layouts: blocks of 1, 61, 512 and 4096 in stereo, plus 512 in
// mono. Each row pins its own value, because block size moves where the volume steps land.
TEST(RenderedOutput, EveryEffectRendersAsItAlwaysHas)
{
    const Case cases[] = {
        {0, 1, 2, 0x7f36c4126d4ce76full},
        {0, 61, 2, 0xa8688b54d8ae4655ull},
        {0, 512, 2, 0xa9dc9e6fa0a94b36ull},
        {0, 4096, 2, 0x162a43a0492e3062ull},
        {0, 512, 1, 0x4fe4b373437f20aeull},
        {1, 1, 2, 0x531503e5f6637944ull},
        {1, 61, 2, 0x2be46c752d2de54aull},
        {1, 512, 2, 0xd9994cd03bd12dc8ull},
        {1, 4096, 2, 0x3adbf679e995990aull},
        {1, 512, 1, 0x60e47cb12cec477dull},
        {2, 1, 2, 0x665115c7135a56d3ull},
        {2, 61, 2, 0xa84c4ec2e532f606ull},
        {2, 512, 2, 0x25fcbe0946e13984ull},
        {2, 4096, 2, 0x89e52589de8ad0eeull},
        {2, 512, 1, 0xf4dd1070124b9684ull},
        {3, 1, 2, 0x72235b57f7ee86a9ull},
        {3, 61, 2, 0x875b06aa9e97044ull},
        {3, 512, 2, 0xceaf0273bd818dceull},
        {3, 4096, 2, 0xef4e3960ff395254ull},
        {3, 512, 1, 0x1ca9b462dc1794c1ull},
        {4, 1, 2, 0x262486a0af4ea39aull},
        {4, 61, 2, 0x14ec049e742ddb3bull},
        {4, 512, 2, 0x248e998afbf7591aull},
        {4, 4096, 2, 0xc2955160dd13e445ull},
        {4, 512, 1, 0xb98c4c2bbcf80828ull},
        {5, 1, 2, 0xe75289e70b375413ull},
        {5, 61, 2, 0xe128fbb0723d16f5ull},
        {5, 512, 2, 0xd95929b4160ac297ull},
        {5, 4096, 2, 0xe79e544bc34d837full},
        {5, 512, 1, 0x97e704dab27adb9full},
        {6, 1, 2, 0xa02d41ef38f6418ull},
        {6, 61, 2, 0x56e732ef5c7b5372ull},
        {6, 512, 2, 0xd8d0d95db4a93d6cull},
        {6, 4096, 2, 0x8898075322b63fa4ull},
        {6, 512, 1, 0x7c5cd9710f50c05ull},
        {7, 1, 2, 0x337d8f45d831ea06ull},
        {7, 61, 2, 0x1dcab13716c900c4ull},
        {7, 512, 2, 0xf580533f28c85ca8ull},
        {7, 4096, 2, 0x82a4761e9c5ab818ull},
        {7, 512, 1, 0xd20c3c64d1718cb7ull},
        {8, 1, 2, 0xbadd6f84a86d9afaull},
        {8, 61, 2, 0x771626c346f191b6ull},
        {8, 512, 2, 0x74db8ec145cf5469ull},
        {8, 4096, 2, 0xc089d719584064f9ull},
        {8, 512, 1, 0xb15a99e75b18fc96ull},
        {9, 1, 2, 0xa250cb35faf954e7ull},
        {9, 61, 2, 0x4d3b510d19fb7c52ull},
        {9, 512, 2, 0x4cb77966ee3a2155ull},
        {9, 4096, 2, 0xddda6790856a961cull},
        {9, 512, 1, 0x13dac96fec989713ull},
        {10, 1, 2, 0xfb3ea7b4112c397dull},
        {10, 61, 2, 0x97826e7a1404e36dull},
        {10, 512, 2, 0x685e7635dc5eafcull},
        {10, 4096, 2, 0xe5abdb33beaaae97ull},
        {10, 512, 1, 0x4e3f94b91472ae73ull},
        {11, 1, 2, 0x5cca6785245eec5eull},
        {11, 61, 2, 0xbd4bdce977d70172ull},
        {11, 512, 2, 0x73763524708542b1ull},
        {11, 4096, 2, 0xe55f706743ebfccull},
        {11, 512, 1, 0xc6da6e227a1c9879ull},
        {12, 1, 2, 0x3aa7ae897c430ccfull},
        {12, 61, 2, 0x3146e8da47a28fa5ull},
        {12, 512, 2, 0xdc7aefdd69952e8full},
        {12, 4096, 2, 0xfc9044328598b56cull},
        {12, 512, 1, 0x96f5fea4a4f62a3eull},
        {13, 1, 2, 0x58136f0a707e4509ull},
        {13, 61, 2, 0xd0b21d8bb9a01723ull},
        {13, 512, 2, 0xb5fb740d31a19aa3ull},
        {13, 4096, 2, 0x3cedfdd928828ef1ull},
        {13, 512, 1, 0x25e668e4bccbed90ull},
        {14, 1, 2, 0x62f00e196aa34af0ull},
        {14, 61, 2, 0xc5168ed1a6bbbd48ull},
        {14, 512, 2, 0xb64955a74090e00ull},
        {14, 4096, 2, 0x9c812ef1cd7e7757ull},
        {14, 512, 1, 0x22ff7f30d16806c5ull},
        {15, 1, 2, 0xba6f17797ad30c8full},
        {15, 61, 2, 0xe382514728f00c30ull},
        {15, 512, 2, 0x6195a100470b2799ull},
        {15, 4096, 2, 0x6641776e4d69b765ull},
        {15, 512, 1, 0x8d13c554faa3b32bull},
        {16, 1, 2, 0xf2882ad2f9807a78ull},
        {16, 61, 2, 0x709b6659d6aa206ull},
        {16, 512, 2, 0x27414704fb11dccfull},
        {16, 4096, 2, 0x97bc9597ad35d717ull},
        {16, 512, 1, 0x58c6603ceb28d4f8ull},
        {17, 1, 2, 0xcc8093ef11aa1d87ull},
        {17, 61, 2, 0x2d273c7ec3970ca4ull},
        {17, 512, 2, 0xf75bcf957b627706ull},
        {17, 4096, 2, 0x18cf7a5a202827d5ull},
        {17, 512, 1, 0x3fad3ff5fac92f23ull},
        {18, 1, 2, 0x3aae1f1e1973be30ull},
        {18, 61, 2, 0xa83c34ea75737c66ull},
        {18, 512, 2, 0x97f200e025d51c59ull},
        {18, 4096, 2, 0x3009f3981054d35eull},
        {18, 512, 1, 0xce3b2f12716ecf7dull},
    };
    for (const Case& c : cases)
    {
        const uint64_t actual = render(c.effect, c.block, c.channels);
        // On a mismatch the message prints the actual value in the same form as a table row.
        EXPECT_EQ(actual, c.expected) << "{" << c.effect << ", " << c.block << ", " << c.channels << ", 0x"
                                      << std::hex << actual << "ull},";
    }
}

// The effects whose inner loops keep work between samples while their controls hold
// still, with those controls moved now and then: each move is followed by the stretch in
// which the effect's smoothing settles, before the next one comes.
TEST(RenderedOutput, EffectsUnderMovingControlsRenderAsTheyAlwaysHave)
{
    // An effect with its own list of control moves and a fingerprint for each of the four layouts.
    struct MovingCase
    {
        int effect;
        std::vector<Move> moves;
        uint64_t expected[4]; // blocks of 1, 61 and 512 in stereo, 512 in mono
    };
    // Moves at 6000, 9000, 12000 and 18000 leave gaps of at least 3000 frames, 62.5 ms at 48 kHz.
    // kDistofuzz sets two controls at 18000, and both are set in list order before the same block.
    const MovingCase cases[] = {
        {kReverb,
         {{6000, kRev3Size, 0.9}, {9000, kRev3LoCut, 0.2}, {12000, kRev3HiCut, 0.7}, {18000, kRev3Wet, 1.0}},
         {0xc25ac5908f4dc9f8ull, 0xdaef1b8f1b3da977ull, 0x682434b45a476f3bull, 0x3a5f69e82ca53b41ull}},
        {kSynthverb,
         {{6000, kRev1Size, 0.9}, {9000, kRev1Filt, 0.1}, {12000, kRev1Wet, 1.0}, {18000, kRev1Dry, 0.2}},
         {0xd5512d57c0214a1cull, 0xe1184f05c0fc1291ull, 0xe04a174c8757814dull, 0xe6e532dd6ae9b8bbull}},
        {kDistofuzz,
         {{6000, kFuzzDrive, 0.9}, {12000, kFuzzGain, 0.2}, {18000, kFuzzDrive, 0.0}, {18000, kFuzzGain, 1.0}},
         {0x44e4b78596dbb640ull, 0x98eb27c7ac8936dcull, 0x3edc89f98febe305ull, 0x3f0be9831d16d7cfull}},
        {kRageclip,
         {{6000, kClipDrive, 0.9}, {12000, kClipTune, 1.0}, {18000, kClipDrive, 0.0}},
         {0x88b45f286f071297ull, 0x9ae6efd5f4f4adecull, 0x95d2c4830c1e4671ull, 0xf6f6662056c339acull}},
        {kFourBandFuzz,
         {{6000, kFuzzEqLDrive, 1.0}, {9000, kFuzzEqLmDrive, 0.0}, {12000, kFuzzEqHmDrive, 0.9},
          {18000, kFuzzEqHDrive, 0.1}},
         {0x1dce8de992ddba27ull, 0x8a5e2eeadc62dcc5ull, 0xed9b3ac4811fd9caull, 0x7dcd772cbadaba7bull}},
        {kLpFilter,
         {{6000, kLpFiltCut, 0.9}, {9000, kLpFiltRes, 0.8}, {12000, kLpFiltEnv, 0.0}, {18000, kLpFiltCut, 0.1}},
         {0x32e57f8052193a62ull, 0x59ccfe9deef44aefull, 0x5013efaddae28e4aull, 0xe4dadb4624595b34ull}},
    };
    // Each layout is {block, channels}, in the same order as expected[].
    const int layouts[4][2] = {{1, 2}, {61, 2}, {512, 2}, {512, 1}};
    for (const MovingCase& c : cases)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The same fixed volume steps at 4096 and 16000 as the first test, plus this case's
            // moves.
            const uint64_t actual = render(c.effect, layouts[k][0], layouts[k][1], c.moves);
            EXPECT_EQ(actual, c.expected[k]) << "effect " << c.effect << ", layout " << k << ": 0x" << std::hex
                                             << actual << "ull";
        }
    }
}

// The same bits on every processor the plug-in is built for: each effect at two more
// sample rates, in the block sizes hosts use, under a master volume that moves again
// within the quarter second. The arm64 build runs this table under emulation.
TEST(RenderedOutput, EveryEffectRendersTheSameBitsAtEachRateAndBlockSize)
{
    const double rates[] = {44100.0, 96000.0};
    const int blocks[] = {1, 64, 512, 4096};
    // expected[rate][block] per effect
    const uint64_t expected[kNumEffects][2][4] = {
        {{0x1445de1828aec989ull, 0x7ebaf6f9a3a44d77ull, 0xcbca1465ee3c0f1aull, 0x6da8f8c0a83fa705ull},
         {0xb39c8e58ec9f775ull, 0xb1adcebbd0cccdf1ull, 0x794dde9c070a0d56ull, 0xaae754a282b67071ull}},
        {{0x2bd257bdd7b61cbbull, 0xe7725b22f3a115ebull, 0x76a6fecddf91e84full, 0xddaad53b1149b6f8ull},
         {0x1b68a5421ede95baull, 0x857bf65c0b685e56ull, 0x2f1658a3cbb7df19ull, 0xe65a6233eb41e9aull}},
        {{0x6224db3f8e7fb87eull, 0xe826d197ccbee39dull, 0x7a0d9155d3fae015ull, 0xb58bacf4200d6838ull},
         {0xa329d9b3d5b28a8eull, 0xd2da5db503f030efull, 0xd8ea6de18a914ce5ull, 0x446297b0696c812dull}},
        {{0xde715a9376b829e5ull, 0xf266874382064a9bull, 0x99001647e8fb58cbull, 0x4edcdaaf5f9a3be9ull},
         {0x3f658bed438b656aull, 0x64dadc10c77b90caull, 0x7db5dd7a2303d9c9ull, 0x18f949ba466c9823ull}},
        {{0xcad0cc19307657feull, 0x4bc039e39f7095e3ull, 0x82f1869a1f27ea28ull, 0x37f4e9f3df456addull},
         {0x8f5090b56f8d3ae6ull, 0xe3cc1c1a2a4828eeull, 0x24c9a324144e305cull, 0x935257eb285cfa19ull}},
        {{0xa98e0b962e22c9ddull, 0xcda3a0fc3f5d468ull, 0xa2f8e17ab08bc6eeull, 0x68d81ea789756186ull},
         {0x23fd32854468f2cull, 0x793b80f19cd52858ull, 0x2021545b592a8caeull, 0x86a81eb7538aed40ull}},
        {{0x807957fceacdfadcull, 0x6b7fb2dd4d51979bull, 0xb9b8174026708fceull, 0x38baf7ffb2a3cd25ull},
         {0x5730a10c16a3602ull, 0x43a2a7ccd9b5bb1full, 0xd0c6ded1b05ab51bull, 0x9d58adbdefa957eaull}},
        {{0xface0d06bb2ad54full, 0x4f42f0aa9ad0ea66ull, 0xe5d2f5b658f577f1ull, 0x4afac8670c9e10d0ull},
         {0xdf6319c08806dd0aull, 0xffef9e7835391b95ull, 0x3bd6e8802dbba042ull, 0x351dd1032122e138ull}},
        {{0x77bae901bac62475ull, 0x5d109922e185749aull, 0xe10e064b0ebaf494ull, 0x1e395d699c1b59c7ull},
         {0x7222a9f556543293ull, 0x7ced8d59d7c87c5full, 0x46f108b9843c6029ull, 0xf1cc21dabfc4dff4ull}},
        {{0x8df77f1ba2572655ull, 0xb03ce516c9d5e123ull, 0x936287f3a3e4acb7ull, 0x1b67f3a3faca019cull},
         {0xe9d0cdae025bb010ull, 0x3399ea33ee3a966aull, 0x6fbb50a6c22b0d6full, 0x6da04934cbb037ebull}},
        {{0xb9f45113656baa62ull, 0xdaa5a0b6d86b26b5ull, 0xf40de84158c1b0c1ull, 0xeba317d87a398822ull},
         {0x60033accab32dba2ull, 0xa58f78d133830fb4ull, 0xcf79330d54831e29ull, 0x491edbfaada4cd00ull}},
        {{0xe4a32c1162e2cf5ull, 0xed9c9d1cf63eb128ull, 0x936fea478169ccfdull, 0x28bf39145bfb1e8bull},
         {0x9bce7c95771c2f50ull, 0xb2c8e759cffdf61aull, 0x1e3803516026e13dull, 0xc69ffbcd1d4648b7ull}},
        {{0x620f2c61e9821386ull, 0xbb9162f6fbbb2796ull, 0x2b66d55869134a49ull, 0x6e47cfae024c5eb7ull},
         {0x4f82cb8706cca9e9ull, 0xbcd0159def43362dull, 0x2f52c9f97c5a544full, 0xcb1a72abf4a51686ull}},
        {{0x35e7819a11020315ull, 0xd144d688dc4d006dull, 0x904cdc672d0ac9a8ull, 0xcf9d9068945d8457ull},
         {0x7281a970526df76dull, 0x5e9d976e21e266bdull, 0x4963ee62833e4bd8ull, 0xd7c0e5e08b3e6105ull}},
        {{0xde40487c1f488107ull, 0x749e8e66c8023c1full, 0x60daf0f639ea9195ull, 0x206e5841d9949857ull},
         {0xe40be6ce2165ac75ull, 0xfc973a22dcfaaa55ull, 0xb426f554c4610e77ull, 0xdb6ce84510ee0fe5ull}},
        {{0xae0ec536ab919b86ull, 0x46d0e6018e2355d2ull, 0xb946195706f4dc70ull, 0xbeb7abf95d06d0a6ull},
         {0x138d792cbbd64dc6ull, 0x98773ea391620f45ull, 0xf277685364cabdeaull, 0xfa9e2b07169ddd9dull}},
        {{0x4a05ee0ed2a278a2ull, 0x34bf9584b6c7c658ull, 0x123ba9b06c9ad3ffull, 0x1dd33775797035eaull},
         {0x4795107d2947e22aull, 0xeacfd7d936960933ull, 0x4edd95a8b9be651full, 0x12f8fb6532a10eb1ull}},
        {{0x6009bb501c31088aull, 0x630b41dcbf207c88ull, 0xb5c28d6ca15b0e0dull, 0x2924b38744f24227ull},
         {0xcd9f2d8bcd4fa5c1ull, 0xac80384be663d9edull, 0xe8394db0c4c78bc5ull, 0xa2bd116416ca2c0bull}},
        {{0x67962accbe79231cull, 0xa875f783a8cd5aacull, 0x66e25b660a0f3313ull, 0x750dbd2363f13f22ull},
         {0x5f3f141fe7eada8eull, 0x76d5f6eb69e24f72ull, 0xdf20b8d4bc3d9940ull, 0xa1e7e213a9dedb3ull}},
    };
    for (int effect = 0; effect < kNumEffects; ++effect)
        for (int r = 0; r < 2; ++r)
            for (int b = 0; b < 4; ++b)
            {
                // A quarter second at each rate. At 44100 Hz that is 11025 frames, so the fixed
                // 0.9 step at frame 16000 never happens. At 96000 Hz it is 24000 frames.
                const int frames = static_cast<int>(rates[r] / 4);
                // The extra move lands at two thirds of the run. At 44100 Hz that is frame 7350.
                // At 96000 Hz it is frame 16000, the block of the fixed 0.9 step, and the 0.6 is
                // set after it.
                const uint64_t actual =
                    render(effect, blocks[b], 2, {{frames * 2 / 3, kMasterVol, 0.6}}, rates[r], frames);
                EXPECT_EQ(actual, expected[effect][r][b]) << "effect " << effect << " at " << rates[r] << " Hz, block "
                                                          << blocks[b] << ": 0x" << std::hex << actual << "ull";
            }
}

} // namespace
