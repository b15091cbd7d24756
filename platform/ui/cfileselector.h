#pragma once

#include "vstguibase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

class CFileExtension
{
public:
	CFileExtension (const UTF8String& description, const UTF8String& extension,
	                const UTF8String& mimeType = "", int32_t macType = 0, const UTF8String& uti = "")
	: description (description), extension (extension), mimeType (mimeType)
	{
	}
	const UTF8String& getDescription () const { return description; }
	const UTF8String& getExtension () const { return extension; }
	const UTF8String& getMimeType () const { return mimeType; }
	bool operator== (const CFileExtension& other) const { return extension == other.extension; }

private:
	UTF8String description;
	UTF8String extension;
	UTF8String mimeType;
};

// A desktop file dialog. run() starts the dialog program (zenity, or kdialog when zenity is
// missing) and returns at once; when the dialog ends, the selected files are available and
// the delegate gets kSelectEndMessage (or the callback runs) from the host's run loop. With no
// dialog program the result is an empty selection. The selector keeps itself alive while the
// dialog is open.
class CNewFileSelector : public CBaseObject
{
public:
	enum Style
	{
		kSelectFile,
		kSelectSaveFile,
		kSelectDirectory
	};
	using CallbackFunc = std::function<void (CNewFileSelector*)>;

	static CNewFileSelector* create (CFrame* parent = nullptr, Style style = kSelectFile);
	~CNewFileSelector () override;

	bool run (CBaseObject* delegate);
	bool run (const CallbackFunc& callback);
	void cancel ();
	bool isRunning () const;

	void setTitle (const UTF8String& title) { this->title = title; }
	void setInitialDirectory (const UTF8String& path) { initialPath = path; }
	void setDefaultSaveName (const UTF8String& name) { defaultSaveName = name; }
	void setDefaultExtension (const CFileExtension& extension);
	void addFileExtension (const CFileExtension& extension) { extensions.push_back (extension); }
	void setAllowMultiFileSelection (bool state) { allowMultiFileSelection = state; }

	uint32_t getNumSelectedFiles () const { return static_cast<uint32_t> (result.size ()); }
	UTF8StringPtr getSelectedFile (uint32_t index) const;
	Style getStyle () const { return style; }

	// The argument vector the dialog program is started with (first entry: the program).
	std::vector<std::string> buildCommand (const std::string& program) const;

	static IdStringPtr kSelectEndMessage;

	struct Impl;

private:
	CNewFileSelector (CFrame* frame, Style style);
	bool startRun (CBaseObject* delegate, CallbackFunc callback);
	void finish (std::vector<std::string> files);

	std::unique_ptr<Impl> impl;
	CFrame* frame;
	Style style;
	UTF8String title;
	UTF8String initialPath;
	UTF8String defaultSaveName;
	std::vector<CFileExtension> extensions;
	std::unique_ptr<CFileExtension> defaultExtension;
	std::vector<std::string> result;
	CBaseObject* delegate {nullptr};
	CallbackFunc callback;
	bool allowMultiFileSelection {false};
};

} // namespace VSTGUI
