#pragma once
// Saving a file without ever losing the previous one.
//
// Every writer of the program saves through SaveFileReplacing:
//   1. a temporary file is made beside the destination, named after it
//      (SaveTemporaryPrefix(name) + six random characters) and locked while
//      it is written; temporaries of the same destination left by a save that
//      was killed are removed first;
//   2. the content is written with every return value checked, flushed to the
//      disk (fsync) and its size on disk compared with the content;
//   3. the temporary is renamed over the destination (one atomic step: a
//      reader, or a second program saving the same file, sees either the old
//      file or the whole new one).
// On any failure the temporary goes, the old file stays byte for byte, the
// call answers false and the reason ("No space left on device",
// "Permission denied", "File too large", ...) is kept for LastSaveError().
// A destination that exists but is not writable for the user is refused, as
// is a destination folder the user cannot write in. A symbolic link is
// followed: the file it points to is replaced and the link stays.
//
//   if (!SaveFileReplacing(name, text))
//       ReportSaveFailure(name);   // "Unable to write to file <name>." + reason

#include <string>
#include <string_view>

// Writes `content` to `fileName` as described above. False on failure, with
// the reason in *reason (when given) and in LastSaveError().
bool SaveFileReplacing(const std::string& fileName, std::string_view content, std::string* reason = nullptr);

// The reason of the last failed save of this thread; empty after a save that
// succeeded.
const std::string& LastSaveError();
// Sets the reason reported for a save that failed before SaveFileReplacing
// was reached (e.g. the content could not be produced).
void SetLastSaveError(std::string reason);

// "Unable to write to file " + fileName + "." and, on the next line (CR LF),
// the reason of the last failed save when there is one.
std::string SaveFailureText(const std::string& fileName);
// Shows SaveFailureText(fileName) as an error through the message service.
void ReportSaveFailure(const std::string& fileName, const std::string& title = "Unable to write to file");

// Full path prefix of the temporaries of `fileName` (same folder; a hidden
// name derived from the destination's).
std::string SaveTemporaryPrefix(const std::string& fileName);
