/*
 * Shows a file dialog by running the first of two dialog programs found on PATH and turning its
 * standard output into selected paths. startRun builds the argument list with buildCommand, and
 * Impl::start spawns the child with stdout on a pipe. The pipe's read end is registered with the
 * X11 run loop, so onEvent gathers output as it arrives. At end of file, stop reaps the child; on
 * a zero exit status each non-empty output line becomes one result. finish then hands the results
 * to the callback or the delegate. With no program available, an empty choice is reported instead.
 */
#include "../cfileselector.h"

#include "../cframe.h"
#include "../cvstguitimer.h"
#include "../x11runloop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VSTGUI {

IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {

// The first executable of that name on PATH, or empty.
std::string findProgram (const std::string& name)
{
	const char* path = std::getenv ("PATH");
	if (!path)
		return {};
	std::string all (path);
	size_t start = 0;
	// Comparing with <= lets a trailing ':' still yield one last empty entry, which is skipped.
	// After the final entry, start becomes size + 1 and the loop ends.
	while (start <= all.size ())
	{
		size_t end = all.find (':', start);
		if (end == std::string::npos)
			end = all.size ();
		std::string dir = all.substr (start, end - start);
		if (!dir.empty ())
		{
			std::string candidate = dir + "/" + name;
			struct stat st;
			// Requiring a regular file keeps directories out, since they can also pass the X_OK
			// check.
			if (stat (candidate.c_str (), &st) == 0 && S_ISREG (st.st_mode) && access (candidate.c_str (), X_OK) == 0)
				return candidate;
		}
		start = end + 1;
	}
	return {};
}

} // namespace

struct CNewFileSelector::Impl : X11::IEventHandler
{
	explicit Impl (CNewFileSelector* owner) : owner (owner) {}
	~Impl () override { stop (true); }

	bool start (const std::vector<std::string>& args)
	{
		int fds[2];
		// With O_CLOEXEC, neither pipe end leaks into the child except the stdout copy made by
		// dup2, which does not carry the flag.
		if (pipe2 (fds, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init (&actions);
		posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
		// The dialog gets /dev/null as stdin so it cannot read the host's input.
		posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		std::vector<char*> argv;
		for (auto& a : args)
			argv.push_back (const_cast<char*> (a.c_str ()));
		argv.push_back (nullptr);
		// args.front() is the full path from findProgram, so no PATH search is needed here.
		int result = posix_spawn (&pid, args.front ().c_str (), &actions, nullptr, argv.data (), environ);
		posix_spawn_file_actions_destroy (&actions);
		// The write end is closed in the parent at once, so the read end sees end of file as soon
		// as the child closes stdout or exits.
		close (fds[1]);
		if (result != 0)
		{
			close (fds[0]);
			pid = -1;
			return false;
		}
		fd = fds[0];
		// Non-blocking reads let readAvailable drain what is there and return to the run loop.
		fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
		runLoop = X11::RunLoop::get ();
		if (runLoop)
			runLoop->registerEventHandler (fd, this);
		return true;
	}

	// Reads what the dialog printed; true when it has finished.
	bool readAvailable ()
	{
		char buffer[4096];
		while (true)
		{
			ssize_t n = read (fd, buffer, sizeof (buffer));
			if (n > 0)
			{
				output.append (buffer, static_cast<size_t> (n));
				continue;
			}
			if (n == 0)
				return true;
			if (errno == EINTR)
				continue;
			// Any error other than "would block" also counts as finished, so the child is reaped
			// and the dialog ends with whatever was read.
			return errno != EAGAIN && errno != EWOULDBLOCK;
		}
	}

	void onEvent () override
	{
		if (!readAvailable ())
			return;
		// Called without killing, so this waits for the child's own exit status.
		bool success = stop (false);
		std::vector<std::string> files;
		if (success)
		{
			// Output "a\nb\n" yields "a" and "b"; the trailing newline adds no empty entry.
			size_t start = 0;
			while (start < output.size ())
			{
				size_t end = output.find ('\n', start);
				if (end == std::string::npos)
					end = output.size ();
				std::string line = output.substr (start, end - start);
				if (!line.empty ())
					files.push_back (line);
				start = end + 1;
			}
		}
		output.clear ();
		owner->finish (std::move (files));
	}

	// Ends the child (killing it when asked) and says whether it exited successfully.
	bool stop (bool kill)
	{
		// The handler is unregistered before the descriptor is closed, so the run loop never polls
		// a closed fd.
		if (fd >= 0)
		{
			if (runLoop)
				runLoop->unregisterEventHandler (this);
			runLoop = nullptr;
			close (fd);
			fd = -1;
		}
		if (pid <= 0)
			return false;
		if (kill)
			::kill (pid, SIGTERM);
		int status = 0;
		pid_t r;
		do
			r = waitpid (pid, &status, 0);
		while (r < 0 && errno == EINTR);
		pid = -1;
		// A host that reaps children itself leaves us no status; trust the output then.
		if (r < 0)
			return !kill;
		return WIFEXITED (status) && WEXITSTATUS (status) == 0;
	}

	bool running () const { return fd >= 0 || pid > 0; }

	CNewFileSelector* owner;
	X11::IRunLoop* runLoop {nullptr};
	std::string output;
	pid_t pid {-1};
	int fd {-1};
	// Set only while an empty answer is pending because no dialog program exists; isRunning counts
	// it as running.
	SharedPointer<CVSTGUITimer> noDialogTimer;
};

CNewFileSelector* CNewFileSelector::create (CFrame* parent, Style style)
{
	return new CNewFileSelector (parent, style);
}

CNewFileSelector::CNewFileSelector (CFrame* frame, Style style)
: impl (std::make_unique<Impl> (this)), frame (frame), style (style)
{
}

CNewFileSelector::~CNewFileSelector () = default;

void CNewFileSelector::setDefaultExtension (const CFileExtension& extension)
{
	defaultExtension = std::make_unique<CFileExtension> (extension);
}

UTF8StringPtr CNewFileSelector::getSelectedFile (uint32_t index) const
{
	// The pointer stays valid until the next finish replaces result.
	return index < result.size () ? result[index].c_str () : nullptr;
}

std::vector<std::string> CNewFileSelector::buildCommand (const std::string& program) const
{
	// The default extension is listed first, and the remaining extensions follow with any equal to
	// it skipped.
	std::vector<const CFileExtension*> filters;
	if (defaultExtension)
		filters.push_back (defaultExtension.get ());
	for (auto& e : extensions)
		if (!defaultExtension || !(e == *defaultExtension))
			filters.push_back (&e);

	// With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole string is kept;
	// "/usr/bin/kdialog" gives "kdialog".
	std::string base = program.substr (program.find_last_of ('/') + 1);
	std::string startPath = initialPath.getString ();
	// A save name is joined onto the initial path, so "/home/u" and "a.wav" become
	// "/home/u/a.wav".
	if (style == kSelectSaveFile && !defaultSaveName.empty ())
		startPath = startPath.empty () ? defaultSaveName.getString () : startPath + "/" + defaultSaveName.getString ();

	std::vector<std::string> args {program};
	if (base == "kdialog")
	{
		if (!title.empty ())
			args.insert (args.end (), {"--title", title.getString ()});
		args.push_back (style == kSelectSaveFile   ? "--getsavefilename"
		                : style == kSelectDirectory ? "--getexistingdirectory"
		                                            : "--getopenfilename");
		// This program takes the start path as a positional argument, so "." stands in when none
		// is set.
		args.push_back (startPath.empty () ? std::string (".") : startPath);
		if (style != kSelectDirectory && !filters.empty ())
		{
			std::string filter;
			for (auto* f : filters)
			{
				if (!filter.empty ())
					filter += "\n";
				// Each entry reads like "*.wav|Wave", with entries joined by newlines.
				filter += "*." + f->getExtension ().getString () + "|" + f->getDescription ().getString ();
			}
			args.push_back (filter);
		}
		if (allowMultiFileSelection && style == kSelectFile)
			args.insert (args.end (), {"--multiple", "--separate-output"});
		return args;
	}
	args.push_back ("--file-selection");
	if (!title.empty ())
		args.push_back ("--title=" + title.getString ());
	if (style == kSelectSaveFile)
		args.push_back ("--save");
	if (style == kSelectDirectory)
		args.push_back ("--directory");
	if (allowMultiFileSelection && style == kSelectFile)
		args.insert (args.end (), {"--multiple", "--separator=\n"});
	if (!startPath.empty ())
		args.push_back ("--filename=" + startPath);
	if (style != kSelectDirectory)
	{
		for (auto* f : filters)
			args.push_back ("--file-filter=" + f->getDescription ().getString () + " | *." + f->getExtension ().getString ());
		if (!filters.empty ())
			args.push_back ("--file-filter=All files | *");
	}
	return args;
}

bool CNewFileSelector::run (CBaseObject* newDelegate)
{
	return startRun (newDelegate, nullptr);
}

bool CNewFileSelector::run (const CallbackFunc& newCallback)
{
	return startRun (nullptr, newCallback);
}

bool CNewFileSelector::startRun (CBaseObject* newDelegate, CallbackFunc newCallback)
{
	// Only one run at a time; a second call while busy is refused.
	if (isRunning ())
		return false;
	delegate = newDelegate;
	callback = std::move (newCallback);
	result.clear ();
	// Balanced by forget() in finish, on every path out of this run.
	remember ();
	std::string program = findProgram ("zenity");
	if (program.empty ())
		program = findProgram ("kdialog");
	if (!program.empty () && impl->start (buildCommand (program)))
	{
		if (!impl->runLoop)
		{
			// Without a run loop there is no way to wait in the background: wait here.
			fcntl (impl->fd, F_SETFL, fcntl (impl->fd, F_GETFL) & ~O_NONBLOCK);
			// Blocking reads continue to end of file, so finish has already run before run
			// returns.
			impl->onEvent ();
		}
		return true;
	}
	// No dialog program: report an empty choice, from the run loop like a real dialog.
	if (X11::RunLoop::get ())
	{
		impl->noDialogTimer = makeOwned<CVSTGUITimer> (
		    [this] (CVSTGUITimer* timer) {
			    timer->stop ();
			    finish ({});
		    },
		    1, true);
		return true;
	}
	// Without a run loop, the callback or delegate is notified before run returns.
	finish ({});
	return true;
}

void CNewFileSelector::cancel ()
{
	// Does nothing when idle; otherwise it kills the child and reports an empty choice.
	if (!impl->running () && !impl->noDialogTimer)
		return;
	impl->stop (true);
	finish ({});
}

bool CNewFileSelector::isRunning () const
{
	return impl->running () || impl->noDialogTimer;
}

void CNewFileSelector::finish (std::vector<std::string> files)
{
	if (impl->noDialogTimer)
	{
		impl->noDialogTimer->stop ();
		impl->noDialogTimer = nullptr;
	}
	result = std::move (files);
	// Single selection keeps only the first path.
	if (!allowMultiFileSelection && result.size () > 1)
		result.resize (1);
	if (callback)
	{
		// The callback is moved out and cleared before it is called, so it runs once and may start
		// a new run.
		auto cb = std::move (callback);
		callback = nullptr;
		cb (this);
	}
	else if (delegate)
		delegate->notify (this, kSelectEndMessage);
	delegate = nullptr;
	forget ();
}

} // namespace VSTGUI
