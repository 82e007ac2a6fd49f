#pragma once

#include <string>

// Whether the run's log can be written to a log folder, asked when the folder is chosen and when a run
// ends, so that a log that cannot be written is reported instead of lost unseen.

// Empty when log files can be written to `folder`, otherwise the reason in the system's words
// ("Permission denied", "Not a directory", "Read-only file system"). The folder is taken as the log
// writer takes it: "/" is appended when missing (so an empty folder is the root folder), a relative one
// starts in the current folder. A folder that does not exist yet is fine when the nearest existing
// folder above it lets this user make folders in it, as the log writer then makes the missing ones.
// Judged by the rights of the effective user; nothing is created.
std::string LogFolderProblem(const std::string& folder);

// Makes `folder` and its missing parents, as the log writer would, and returns LogFolderProblem of it.
// For a folder inside the user's state folder (the default log folder of an installed program, see
// UserStateFolder) the folders made are private to the user (0700), as freedesktop.org's base
// directory rules ask; elsewhere they get the usual permissions (0777 less the umask).
std::string PrepareLogFolder(const std::string& folder);
