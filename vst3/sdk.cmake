# The VST3 SDK subset that Debian ships with its JUCE sources, compiled in place. Its
# warnings are not ours, so it builds with -w and is included as a system header path.
set(TESSARO_VST3_SDK_ROOT /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
  CACHE PATH "Root of the VST3 SDK subset")
if(NOT EXISTS ${TESSARO_VST3_SDK_ROOT}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST3 SDK subset not found at ${TESSARO_VST3_SDK_ROOT} (install juce-modules-source-data)")
endif()

set(sdk ${TESSARO_VST3_SDK_ROOT})
add_library(tessaro_sdk STATIC
  ${sdk}/base/source/baseiids.cpp
  ${sdk}/base/source/fbuffer.cpp
  ${sdk}/base/source/fobject.cpp
  ${sdk}/base/source/fstreamer.cpp
  ${sdk}/base/source/fstring.cpp
  ${sdk}/base/source/updatehandler.cpp
  ${sdk}/base/thread/source/flock.cpp
  ${sdk}/pluginterfaces/base/coreiids.cpp
  ${sdk}/pluginterfaces/base/funknown.cpp
  ${sdk}/pluginterfaces/base/ustring.cpp
  ${sdk}/public.sdk/source/common/pluginview.cpp
  ${sdk}/public.sdk/source/common/memorystream.cpp
  ${sdk}/public.sdk/source/vst/vstbus.cpp
  ${sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${sdk}/public.sdk/source/vst/vstparameters.cpp
  ${sdk}/public.sdk/source/vst/vstpresetfile.cpp
  # Our definition of an interface ID the subset's own sources use but never define.
  ${CMAKE_CURRENT_LIST_DIR}/platform_iids.cpp)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_sources(tessaro_sdk PRIVATE ${sdk}/base/source/fdebug.cpp)
endif()
target_include_directories(tessaro_sdk SYSTEM PUBLIC ${sdk})
target_compile_options(tessaro_sdk PRIVATE -w)
target_link_libraries(tessaro_sdk PUBLIC pthread)

# What the subset lacks: the audio-effect base, the factory, the module entry registry and
# the timer callback; with them the one UTF-16 conversion everything of the format shares.
# Defined before the other folders because the presets, the editor glue and the tools
# build on it. GLib (which Pango brings along) converts the host's UTF-16 texts.
pkg_check_modules(TESSARO_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_library(tessaro_vst3_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/audio_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf.cpp)
target_include_directories(tessaro_vst3_base PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaro_vst3_base PUBLIC tessaro_sdk PkgConfig::TESSARO_GLIB)
target_compile_options(tessaro_vst3_base PRIVATE ${TESSARO_WARNINGS})
