/*
 * Checks the packaged plug-in module from outside and inside. The bundle's folder layout is
 * checked on disk, and its exported dynamic symbols are read straight from the ELF file. Through
 * the loaded bundle it then checks the factory's class descriptions via all three factory
 * interfaces, the byte layout of the class IDs, reference counting in GetPluginFactory, and
 * refusal of unknown class or interface IDs. It also covers the entry/exit registry and
 * initialiser priorities. Tests that use bundle() share one loaded module, so reference counts are
 * measured against a baseline taken first, never as absolute numbers.
 */
#include <elf.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "vst3/module_init.h"
#include "test_support.h"
#include "vst3/tessaro_ids.h"

using namespace Steinberg;

namespace {

// The names in the shared object's dynamic symbol table that it defines.
std::set<std::string> exportedSymbols(const std::string& path)
{
    // A path that cannot be opened leaves the byte vector empty, so the size check below returns
    // an empty set instead of reading past the data.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // The parse assumes a 64-bit image; anything shorter than one 64-bit ELF header yields no
    // names.
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    // The section header table starts e_shoff bytes into the file and holds e_shnum entries of
    // Elf64_Shdr.
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i)
    {
        // Only the dynamic symbol table is read, since it is what the loader resolves names
        // against; a static symbol table is ignored.
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // sh_link of a dynamic symbol section is the index of its string table, and each st_name
        // is a byte offset into that table.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        // Elf64_Sym is 24 bytes, so a 72-byte section holds 72 / 24 = 3 entries; entry 0 is the
        // null symbol, which SHN_UNDEF skips below.
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k)
        {
            const Elf64_Sym& symbol = symbols[k];
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined entries are imports and local bindings are invisible to the loader, so
            // only global or weak definitions count as exports.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            // Names in the string table end with a NUL, so the std::string built from this pointer
            // stops at the terminator.
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

} // namespace

TEST(Module, BundleLayoutAndOnlyTheThreeEntryPointsAreExported)
{
    const std::string root = TessaroHost::defaultBundlePath();
    const std::string binary = root + "/Contents/x86_64-linux/Tessaro.so";
    // bundleBinaryPath must map the bundle root to the Linux x86-64 binary inside Contents.
    ASSERT_EQ(TessaroHost::bundleBinaryPath(root), binary);
    struct stat info{};
    EXPECT_EQ(stat((root + "/Contents/Resources").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    const auto names = exportedSymbols(binary);
    // Set equality is exact, so any other exported symbol fails the test, not just a missing entry
    // point.
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(Module, FactoryInformationAndClasses)
{
    IPluginFactory* factory = bundle().factory();
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Corvane");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    // rfind with position 0 only matches at the start, so this checks that the address begins with
    // the mailto: scheme.
    EXPECT_EQ(std::string(info.email).rfind("mailto:", 0), 0u);

    ASSERT_EQ(factory->countClasses(), 2);
    // FUnknownPtr queries the interface and stays null when the factory does not implement it,
    // which the two ASSERT_TRUE lines catch.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory2);
    ASSERT_TRUE(factory3);

    struct Expected
    {
        const char* cidBytes;
        const char* category;
        const char* name;
        uint32 flags;
        const char* subCategories;
    };
    // Rows are in class-index order: index 0 is the processor, index 1 its controller. IDs are
    // compared as 16 raw bytes.
    const Expected expected[] = {
        {"VSTTessaroModule", "Audio Module Class", "Tessaro", 1, "Fx"},
        {"VSETessaroModule", "Component Controller Class", "TessaroController", 0, ""},
    };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        PClassInfo c1;
        ASSERT_EQ(factory->getClassInfo(i, &c1), kResultOk);
        EXPECT_EQ(std::memcmp(c1.cid, expected[i].cidBytes, 16), 0);
        EXPECT_STREQ(c1.category, expected[i].category);
        EXPECT_STREQ(c1.name, expected[i].name);
        EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 c2;
        ASSERT_EQ(factory2->getClassInfo2(i, &c2), kResultOk);
        EXPECT_EQ(c2.classFlags, expected[i].flags);
        EXPECT_STREQ(c2.subCategories, expected[i].subCategories);
        EXPECT_STREQ(c2.vendor, "");
        EXPECT_STREQ(c2.version, "1.0.0.872");
        EXPECT_STREQ(c2.sdkVersion, "VST 3.7.3");

        PClassInfoW cw;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &cw), kResultOk);
        EXPECT_EQ(toUtf8(cw.name), expected[i].name);
        EXPECT_EQ(toUtf8(cw.version), "1.0.0.872");
        EXPECT_EQ(std::memcmp(cw.cid, expected[i].cidBytes, 16), 0);
    }
    PClassInfo out;
    // Indices 2 and -1 lie outside the two classes and a null output has nowhere to write, so all
    // three must be refused.
    EXPECT_NE(factory->getClassInfo(2, &out), kResultOk);
    EXPECT_NE(factory->getClassInfo(-1, &out), kResultOk);
    EXPECT_NE(factory->getClassInfo(0, nullptr), kResultOk);
    // A null host context must still be accepted.
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
}

TEST(Module, ClassIdsAreTheFourWordsInBigEndianOrder)
{
    // The 16 bytes from toTUID must read as this text in memory order, whatever the host's integer
    // byte order.
    EXPECT_EQ(std::memcmp(kTessaroProcessorUID.toTUID(), "VSTTessaroModule", 16), 0);
    EXPECT_EQ(std::memcmp(kTessaroControllerUID.toTUID(), "VSETessaroModule", 16), 0);
}

TEST(Module, GetPluginFactoryReturnsTheSameObjectWithOneMoreReference)
{
    auto get = reinterpret_cast<IPluginFactory* (*)()>(bundle().symbol("GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    // addRef then release leaves the count unchanged and returns it. For example, a count of 3
    // goes to 4 and back, and 3 is returned.
    auto references = [](IPluginFactory* f) {
        f->addRef();
        return f->release();
    };
    const uint32 before = references(bundle().factory());
    IPluginFactory* first = get();
    IPluginFactory* second = get();
    EXPECT_EQ(first, bundle().factory());
    EXPECT_EQ(second, first);
    // Each get() call returns the existing factory and adds one reference, so two calls give the
    // baseline plus 2.
    EXPECT_EQ(references(first), before + 2);
    first->release();
    second->release();
    EXPECT_EQ(references(first), before);
}

TEST(Module, UnknownClassIdsAndInterfacesCreateNothing)
{
    IPluginFactory* factory = bundle().factory();
    // Sixteen bytes that match no registered class ID.
    const char foreign[16] = {'N', 'o', 't', 'A', 'C', 'l', 'a', 's', 's', 'O', 'f', 'T', 'h', 'i', 's', '!'};
    // The output starts non-null so the test can see that a failed createInstance writes nullptr
    // into it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance(foreign, Vst::IComponent::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    // A known class asked for an interface it does not offer must also create nothing.
    EXPECT_NE(factory->createInstance(kTessaroProcessorUID.toTUID(), Vst::IEditController::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    // A null class ID and a null output pointer are both refused; the second call has no output to
    // check.
    EXPECT_NE(factory->createInstance(nullptr, Vst::IComponent::iid, &object), kResultOk);
    EXPECT_NE(factory->createInstance(kTessaroProcessorUID.toTUID(), Vst::IComponent::iid, nullptr), kResultOk);

    ASSERT_EQ(factory->createInstance(kTessaroControllerUID.toTUID(), Vst::IEditController::iid, &object), kResultOk);
    // The created controller holds a reference that is released here so the shared bundle's count
    // returns to where it was.
    static_cast<Vst::IEditController*>(object)->release();
}

TEST(Module, EntryAndExitRunInitialisersOnceAndCountCalls)
{
    // The registry is exercised through the platform library linked into this program,
    // not the bundle's copy, so the bundle's own count stays untouched.
    static int inits = 0;
    static int deinits = 0;
    // Function statics register their callbacks once, when the test first runs, and stay
    // registered for the rest of the process.
    static ModuleInitializer init([] { ++inits; });
    static ModuleTerminator deinit([] { ++deinits; });
    int marker = 0;
    EXPECT_TRUE(moduleEntry(&marker));
    EXPECT_EQ(getPlatformModuleHandle(), &marker);
    // A nested entry succeeds but does not rerun initialisers, so inits stays at 1.
    EXPECT_TRUE(moduleEntry(&marker));
    EXPECT_EQ(inits, 1);
    // Exits must balance entries. The first exit leaves one entry open and runs no terminators.
    // The second runs them and clears the handle. A third has nothing to balance and returns
    // false.
    EXPECT_TRUE(moduleExit());
    EXPECT_EQ(deinits, 0);
    EXPECT_TRUE(moduleExit());
    EXPECT_EQ(deinits, 1);
    EXPECT_EQ(getPlatformModuleHandle(), nullptr);
    EXPECT_FALSE(moduleExit());
    EXPECT_EQ(deinits, 1);
}

TEST(Module, InitialisersRunInPriorityOrder)
{
    static std::vector<int> order;
    // The priority-200 initialiser is registered before the priority-100 one, so the order check
    // shows that priority decides over registration order, with the lower number first.
    static ModuleInitializer late([] { order.push_back(2); }, 200);
    static ModuleInitializer early([] { order.push_back(1); }, 100);
    order.clear();
    EXPECT_TRUE(InitModule());
    // The vector must hold both markers before their first positions are compared.
    ASSERT_GE(order.size(), 2u);
    EXPECT_LT(std::find(order.begin(), order.end(), 1), std::find(order.begin(), order.end(), 2));
}

TEST(Module, ManyInstancesLiveSideBySide)
{
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back(std::make_unique<Instance>());
    // Only instance 0 gets parameter 0 set. Instance 1 still reports 1.0, so the instances share
    // no parameter values.
    instances[0]->instance.queueParameter(0, 0.25);
    instances[0]->run(1, 64);
    instances[1]->run(1, 64);
    EXPECT_FLOAT_EQ(chunkValue(instances[0]->state(), 0), 0.25f);
    EXPECT_FLOAT_EQ(chunkValue(instances[1]->state(), 0), 1.0f);
}
