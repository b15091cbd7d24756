/*
 * Implements the plug-in factory over a vector of class entries. registerClass appends entries
 * with unique class IDs, the getClassInfo calls report one entry in three formats, and
 * createInstance finds an entry by ID, builds the object and returns the requested interface. The
 * context given to setHostContext is reference counted and released with the factory.
 */
#include "vst3/plugin_factory.h"

#include <cstring>
#include <string>

#include "pluginterfaces/base/ustring.h"
#include "vst3/utf.h"

namespace Steinberg {

namespace {

// A source field may be filled to its end without a terminator.
void widen(char16* out, const char8* in, int32 size)
{
    // strnlen stops at the field size when there is no terminator, so a name that fills its whole
    // field converts every byte.
    copyToString128(utf8ToUtf16(std::string(in, strnlen(in, static_cast<size_t>(size)))), out, size);
}

} // namespace

IMPLEMENT_REFCOUNT(CPluginFactory)

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info)
{
    FUNKNOWN_CTOR
}

CPluginFactory::~CPluginFactory()
{
    if (hostContext)
        hostContext->release();
    FUNKNOWN_DTOR
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    // A null create function or a class ID already present is refused, so the first registration
    // of an ID wins.
    if (!create || isClassRegistered(FUID::fromTUID(info.cid)))
        return false;
    classes.push_back(ClassEntry{info, create, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const auto& entry : classes)
        if (FUnknownPrivate::iidEqual(entry.info.cid, cid.toTUID()))
            return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info)
        return kInvalidArgument;
    // A bad index gives kInvalidArgument and leaves info untouched.
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& source = classes[index].info;
    *info = PClassInfo(source.cid, source.cardinality, source.category, source.name);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = classes[index].info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    // Not PClassInfoW::fromAscii: its conversion writes a terminator one past a field
    // that the source fills completely.
    const PClassInfo2& source = classes[index].info;
    PClassInfoW wide;
    // ID, category and subcategories remain byte strings in PClassInfoW; only the name, vendor and
    // version fields are widened.
    std::memcpy(wide.cid, source.cid, sizeof(TUID));
    wide.cardinality = source.cardinality;
    std::memcpy(wide.category, source.category, sizeof wide.category);
    widen(wide.name, source.name, PClassInfo::kNameSize);
    wide.classFlags = source.classFlags;
    std::memcpy(wide.subCategories, source.subCategories, sizeof wide.subCategories);
    widen(wide.vendor, source.vendor, PClassInfoW::kVendorSize);
    widen(wide.version, source.version, PClassInfoW::kVersionSize);
    widen(wide.sdkVersion, source.sdkVersion, PClassInfoW::kVersionSize);
    *info = wide;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    for (const auto& entry : classes)
    {
        if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
            continue;
        FUnknown* instance = entry.create(entry.context);
        if (!instance)
            return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        // The creator's reference is dropped after the query: on success the caller holds the only
        // reference, and on failure the count reaches zero.
        instance->release();
        if (result != kResultOk)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // An unknown class ID gives kNoInterface, the same code as an unsupported interface.
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    // The new context is referenced before the old one is released, so passing the current context
    // again cannot free it in between.
    if (context)
        context->addRef();
    if (hostContext)
        hostContext->release();
    hostContext = context;
    return kResultOk;
}

} // namespace Steinberg
