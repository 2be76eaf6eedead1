/*
 * Start-up runs in a fixed order: take the single-instance lock, prepare the program's places,
 * then run the main window. The lock is released on every path that acquired it.
 * ProgramFolderProblem separately checks a folder's path length and its page cache.
 */
#include "app/vk_app.h"

#include "texts/texts.h"
#include "bridge/welcome_page.h"
#include "platform/files.h"

namespace halvoran {

std::string ProgramFolderProblem(const std::string& folder) {
    // The welcome page has the longest of the paths the window builds.
    if (WelcomePageFile(folder).empty()) {
        return "The program folder path is too long: " + folder;
    }
    if (!IsDirectory(folder + "/p1")) return "The page cache folder is missing: " + folder + "/p1";
    return {};
}

StartResult CvkApp::InitInstance(AppHost& host, const std::string& lockFolder, const ProgramPlaces& places) {
    // A lock that cannot be taken at all ends start-up with no message; only one held by another
    // instance is reported to the user.
    switch (InstanceMutex.Acquire(lockFolder, kInstanceLockName)) {
        case LockResult::Failed: return StartResult::LockFailed;
        case LockResult::HeldElsewhere:
            host.ShowStartupMessage(text::AlreadyRunning);
            return StartResult::AlreadyRunning;
        case LockResult::Acquired: break;
    }
    std::string problem = PreparePlaces(places);
    if (!problem.empty()) {
        host.ShowStartupMessage(problem);
        // Released before returning, so a start that stops here leaves the lock free for the next
        // one.
        InstanceMutex.Release();
        return StartResult::BadProgramFolder;
    }
    // Blocks until the window has ended, so the lock is held for the window's whole life.
    host.RunMainWindow(places);
    InstanceMutex.Release();
    return StartResult::Ran;
}

}  // namespace halvoran
