#pragma once
// File names and command lines of recordings: the foreground recording's file, snapshot
// files, and the background recorder's "/bgrec" argument. Pure functions; thread-safe.
#include <string>

#include "util/date_time.h"

namespace kvelo {

// The name by which the player finds the recorder that serves its foreground recording.
inline constexpr char kForegroundRecorderName[] = "fbgrec";
// The rewind file of the delayed mode, in the temporary folder.
inline constexpr char kRewindFileName[] = "rewind.tmp";

// folder + prefix + SafeFileName(channelName) + "-yyyyMMdd-HHmmss." + extension. For a
// background recording the prefix is the caller's text + " - " (no " - " after a text ending
// in a separator), and an absolute prefix replaces the folder.
std::string RecordingFileName(const std::string& folder, const std::string& prefix,
                              const std::string& channelName, DateTime when,
                              const std::string& extension);
// The prefix of a background recording's file name for the caller's text.
std::string BackgroundRecordingPrefix(const std::string& callerText);
bool IsAbsolutePrefix(const std::string& prefix);

// folder + SafeFileName(channelName) + "-yyyyMMdd-HHmmss.png".
std::string SnapshotFileName(const std::string& folder, const std::string& channelName,
                             DateTime when);

// The engine's output chain of an in-process recording: the picture is shown and the stream
// written to file (a UTF-8 path; "\" becomes "/") in the container ("ps", "ts").
std::string DuplicateRecordingChain(const std::string& container, const std::string& file);

// The nine fields of a background recording.
struct BackgroundRecordingFields {
  std::string mrl;
  std::string container;   // "ps", "dump", "ts"
  std::string outputFile;  // path, or "0" for no file
  int minutes = 0;         // 0: until stopped
  std::string name;
  std::string multicastInterface;  // "0.0.0.0" when "miff" holds a proxy
  std::string audio = "0";
  int endAction = -1;
  std::string engineArguments;
};

// "|f1|f2|...|f9|": the record description handed to the recorder process. A '|' inside a
// field becomes "%7C" in the address and "_" in the other fields.
std::string BackgroundRecordingDescription(const BackgroundRecordingFields& fields);
// The argument text for StartSelf: "/bgrec" and the description in double quotes.
std::string BackgroundRecorderArguments(const BackgroundRecordingFields& fields);
// The multicast interface field for the "miff" setting.
std::string RecorderInterfaceField(const std::string& multicastInterface);

}  // namespace kvelo
