#pragma once

// Names of the messages between the editor and the audio side of an instance. Every
// message carries one value whose key names it: an integer for "IntMessage", bytes for
// "BinaryMessage". Each format carries them its own way; the names are the same.
namespace TessaroMessage {

constexpr const char* kIntMessage = "IntMessage";
constexpr const char* kBinaryMessage = "BinaryMessage";

// The editor's status (scope, meters, step, slice) comes this often while it is open.
constexpr int kStatusIntervalMs = 100;

// To the audio side.
constexpr const char* kLinuxTimer = "linuxtimer";
constexpr const char* kGetPresetName = "getpresetname";
constexpr const char* kGetCurrentPresetIndex = "getcurrentpresetindex";
constexpr const char* kSaveCurrentPresetIndex = "savecurrentpresetindex";
constexpr const char* kGetChunk = "getchunk";
constexpr const char* kSetChunkVst2 = "setchunkvst2";
constexpr const char* kLoadVst3Preset = "LoadVST3Preset";
constexpr const char* kChangePresetName = "changepresetname";
// Formats whose audio side sends status on its own pace: 1 when an editor opens, 0 when
// it closes.
constexpr const char* kEditorOpen = "editoropen";
// The values kept beside the parameters (HiddenParameters), all of them.
constexpr const char* kSetHiddenValues = "sethiddenvalues";

// To the editor.
constexpr const char* kAudioData = "AudioData";
constexpr const char* kMasterVumeter = "processmastervumeter";
constexpr const char* kUpdateSequencer = "UpdateSequencer";
constexpr const char* kUpdateLooper = "UpdateLooper";
constexpr const char* kSendPresetName = "sendpresetname";
constexpr const char* kSendCurrentPresetIndex = "sendcurrentpresetindex";
constexpr const char* kCopyComponentChunk = "copycomponentchunk";
constexpr const char* kSendHiddenValues = "sendhiddenvalues";

} // namespace TessaroMessage
