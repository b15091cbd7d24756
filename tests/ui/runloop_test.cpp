// Timers and the file selector on the host's run loop.

#include "ui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace VSTGUI;

namespace tessaro::xtest {
namespace {

// Counts timer ticks and file-selector ends. On an end it replaces files with the sender's
// selection, so a cancelled dialog leaves files empty, and so does a sender that is not a
// selector.
struct Counter : CBaseObject
{
	CMessageResult notify (CBaseObject* sender, IdStringPtr message) override
	{
		if (message == CVSTGUITimer::kMsgTimer)
			++ticks;
		else if (message == CNewFileSelector::kSelectEndMessage)
		{
			++ends;
			auto* selector = dynamic_cast<CNewFileSelector*> (sender);
			files.clear ();
			for (uint32_t i = 0; selector && i < selector->getNumSelectedFiles (); ++i)
				files.push_back (selector->getSelectedFile (i));
		}
		return kMessageNotified;
	}
	int ticks {0};
	int ends {0};
	std::vector<std::string> files;
};

TEST (Timer, WaitsForARunLoopAndFiresOnIt)
{
	Counter counter;
	// The timer is created before any run loop exists and registers with none until init.
	auto timer = makeOwned<CVSTGUITimer> (&counter, 20, true);
	auto loop = owned (new TestRunLoop ());
	EXPECT_EQ (loop->timerCount (), 0u);
	X11::RunLoop::init (loop);
	EXPECT_EQ (loop->timerCount (), 1u) << "the waiting timer starts with the run loop";
	loop->runFor (130);
	// 20 ms over 130 ms gives six nominal ticks, and the check allows 4 to 7.
	EXPECT_GE (counter.ticks, 4);
	EXPECT_LE (counter.ticks, 7);

	int callbacks = 0;
	// A timer made while a run loop exists registers at once.
	auto lambdaTimer = makeOwned<CVSTGUITimer> ([&] (CVSTGUITimer*) { ++callbacks; }, 10);
	EXPECT_EQ (loop->timerCount (), 2u);
	loop->runUntil ([&] { return callbacks >= 3; }, 1000);
	lambdaTimer->stop ();
	// stop unregisters both timers, and no tick arrives afterwards.
	timer->stop ();
	EXPECT_EQ (loop->timerCount (), 0u);
	int before = counter.ticks;
	loop->runFor (60);
	EXPECT_EQ (counter.ticks, before);

	// A timer still running when the run loop goes leaves it and waits for the next one.
	timer->start ();
	X11::RunLoop::exit ();
	EXPECT_EQ (loop->timerCount (), 0u);
	auto next = owned (new TestRunLoop ());
	X11::RunLoop::init (next);
	EXPECT_EQ (next->timerCount (), 1u);
	// Dropping the last reference destroys the timer, which unregisters it from next.
	timer = nullptr;
	EXPECT_EQ (next->timerCount (), 0u) << "a destroyed timer unregisters itself";
	X11::RunLoop::exit ();
}

// A folder with stub dialog programs, placed first on PATH.
class FileSelectorTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The process id in the folder name keeps parallel test processes apart; PATH is saved so
		// TearDown can restore it.
		folder = outputFolder () + "/stub-bin-" + std::to_string (getpid ());
		mkdir (folder.c_str (), 0775);
		argsFile = folder + "/args.txt";
		oldPath = std::getenv ("PATH") ? std::getenv ("PATH") : "";
		loop = owned (new TestRunLoop ());
		X11::RunLoop::init (loop);
	}
	void TearDown () override
	{
		X11::RunLoop::exit ();
		setenv ("PATH", oldPath.c_str (), 1);
		for (const char* name : {"zenity", "kdialog", "args.txt"})
			unlink ((folder + "/" + name).c_str ());
		rmdir (folder.c_str ());
	}
	// Writes a shell script that stores each argument on its own line in argsFile, prints output
	// with printf and exits with exitCode. output sits inside single quotes and serves as printf's
	// format, so an escaped \n becomes a newline. output must contain no single quote or %.
	void writeStub (const std::string& name, const std::string& output, int exitCode)
	{
		std::string path = folder + "/" + name;
		std::ofstream script (path);
		script << "#!/bin/sh\n"
		       << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile << "'\n"
		       << "printf '" << output << "'\n"
		       << "exit " << exitCode << "\n";
		script.close ();
		chmod (path.c_str (), 0755);
	}
	std::vector<std::string> recordedArgs ()
	{
		std::vector<std::string> args;
		std::ifstream in (argsFile);
		for (std::string line; std::getline (in, line);)
			args.push_back (line);
		return args;
	}
	// PATH holds only the stub folder, so no real dialog program is found; the script's /bin/sh is
	// an absolute path and still runs.
	void onlyStubsOnPath () { setenv ("PATH", folder.c_str (), 1); }

	std::string folder, argsFile, oldPath;
	SharedPointer<TestRunLoop> loop;
};

TEST_F (FileSelectorTest, ReportsTheChosenFileThroughTheRunLoop)
{
	writeStub ("zenity", "/home/user/Warm.vstpreset\\n", 0);
	onlyStubsOnPath ();
	Counter delegate;
	auto* selector = CNewFileSelector::create (nullptr, CNewFileSelector::kSelectSaveFile);
	selector->setTitle ("Save preset as");
	selector->setDefaultExtension (CFileExtension ("Tessaro preset file", "vstpreset"));
	selector->setDefaultSaveName ("Warm.vstpreset");
	// run returns at once while the stub runs. The end message arrives later from the run loop,
	// even after forget drops the test's reference.
	ASSERT_TRUE (selector->run (&delegate));
	EXPECT_TRUE (selector->isRunning ());
	selector->forget ();
	EXPECT_EQ (delegate.ends, 0) << "run returns before the dialog ends";
	ASSERT_TRUE (loop->runUntil ([&] { return delegate.ends > 0; }, 5000));
	EXPECT_EQ (delegate.files, std::vector<std::string> {"/home/user/Warm.vstpreset"});
	auto args = recordedArgs ();
	// These are the zenity arguments that the save dialog builds.
	EXPECT_EQ (args, (std::vector<std::string> {"--file-selection", "--title=Save preset as", "--save",
	                                            "--filename=Warm.vstpreset",
	                                            "--file-filter=Tessaro preset file | *.vstpreset",
	                                            "--file-filter=All files | *"}));
	// Once the dialog ends, no event handler is left on the loop.
	EXPECT_EQ (loop->eventHandlerCount (), 0u);
}

TEST_F (FileSelectorTest, CancelledDialogGivesNoFile)
{
	// Exit code 1 with no output counts as a cancel: the callback runs once with no files.
	writeStub ("zenity", "", 1);
	onlyStubsOnPath ();
	std::vector<std::string> chosen {"unchanged"};
	int calls = 0;
	auto* selector = CNewFileSelector::create (nullptr, CNewFileSelector::kSelectFile);
	ASSERT_TRUE (selector->run ([&] (CNewFileSelector* s) {
		++calls;
		chosen.clear ();
		for (uint32_t i = 0; i < s->getNumSelectedFiles (); ++i)
			chosen.push_back (s->getSelectedFile (i));
	}));
	selector->forget ();
	ASSERT_TRUE (loop->runUntil ([&] { return calls > 0; }, 5000));
	EXPECT_TRUE (chosen.empty ());
}

TEST_F (FileSelectorTest, FallsBackToKdialogAndToNoChoice)
{
	writeStub ("kdialog", "/tmp/a.vstpreset\\n", 0);
	onlyStubsOnPath ();
	Counter delegate;
	auto* selector = CNewFileSelector::create (nullptr, CNewFileSelector::kSelectFile);
	selector->setTitle ("Load preset");
	selector->addFileExtension (CFileExtension ("Tessaro preset", "vstpreset"));
	selector->run (&delegate);
	selector->forget ();
	ASSERT_TRUE (loop->runUntil ([&] { return delegate.ends > 0; }, 5000));
	EXPECT_EQ (delegate.files, std::vector<std::string> {"/tmp/a.vstpreset"});
	// Without zenity, kdialog is used with its own argument form.
	EXPECT_EQ (recordedArgs (), (std::vector<std::string> {"--title", "Load preset", "--getopenfilename", ".",
	                                                       "*.vstpreset|Tessaro preset"}));

	unlink ((folder + "/kdialog").c_str ());
	delegate.files = {"stale"};
	selector = CNewFileSelector::create (nullptr, CNewFileSelector::kSelectFile);
	selector->run (&delegate);
	selector->forget ();
	// With neither program on PATH, run still answers through the run loop rather than at once. It
	// clears the stale list and leaves no timer.
	EXPECT_EQ (delegate.ends, 1) << "even with no dialog the answer comes from the run loop";
	ASSERT_TRUE (loop->runUntil ([&] { return delegate.ends > 1; }, 2000));
	EXPECT_TRUE (delegate.files.empty ());
	EXPECT_EQ (loop->timerCount (), 0u);
}

TEST_F (FileSelectorTest, CancelEndsTheDialog)
{
	std::string path = folder + "/zenity";
	std::ofstream script (path);
	// The stub sleeps, so the dialog stays running until cancel; sleep is given by full path
	// because PATH holds only the stubs.
	script << "#!/bin/sh\nexec /bin/sleep 30\n";
	script.close ();
	chmod (path.c_str (), 0755);
	onlyStubsOnPath ();
	Counter delegate;
	auto selector = owned (CNewFileSelector::create (nullptr, CNewFileSelector::kSelectFile));
	selector->run (&delegate);
	loop->runFor (50);
	EXPECT_TRUE (selector->isRunning ());
	selector->cancel ();
	EXPECT_FALSE (selector->isRunning ());
	// cancel ends the dialog at once and notifies the delegate once, with no files.
	EXPECT_EQ (delegate.ends, 1);
	EXPECT_EQ (selector->getNumSelectedFiles (), 0u);
}

} // namespace
} // namespace tessaro::xtest
