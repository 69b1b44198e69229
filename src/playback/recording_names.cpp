#include "playback/recording_names.h"

#include "util/text.h"

namespace kvelo {

bool IsAbsolutePrefix(const std::string& prefix) {
  // Drive-letter paths as older task lists carry them, and absolute paths of this system.
  return WildcardMatch(prefix, "?:\\*") || StartsWith(prefix, "/");
}

std::string BackgroundRecordingPrefix(const std::string& callerText) {
  if (callerText.empty()) return {};
  if (EndsWith(callerText, "\\") || EndsWith(callerText, "/")) return callerText;
  return callerText + " - ";
}

std::string RecordingFileName(const std::string& folder, const std::string& prefix,
                              const std::string& channelName, DateTime when,
                              const std::string& extension) {
  std::string base = IsAbsolutePrefix(prefix) ? std::string() : folder;
  return base + prefix + SafeFileName(channelName) + "-" + FormatDate("yyyyMMdd", when) + "-" +
         FormatTime("HHmmss", when) + "." + extension;
}

std::string SnapshotFileName(const std::string& folder, const std::string& channelName,
                             DateTime when) {
  return folder + SafeFileName(channelName) + "-" + FormatDate("yyyyMMdd", when) + "-" +
         FormatTime("HHmmss", when) + ".png";
}

std::string DuplicateRecordingChain(const std::string& container, const std::string& file) {
  return "#duplicate{dst=display,dst=std{access=file,mux=" + container + ",dst=\"" +
         ReplaceChar(file, '\\', '/') + "\"}}";
}

std::string BackgroundRecordingDescription(const BackgroundRecordingFields& f) {
  std::string text = "|";
  for (const std::string& field :
       {f.mrl, f.container, f.outputFile, std::to_string(f.minutes), f.name, f.multicastInterface,
        f.audio, std::to_string(f.endAction), f.engineArguments}) {
    text += field + "|";
  }
  return text;
}

std::string BackgroundRecorderArguments(const BackgroundRecordingFields& fields) {
  // The description travels as one argument; a double quote inside is written as \".
  std::string quoted = "/bgrec \"";
  for (char c : BackgroundRecordingDescription(fields)) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string RecorderInterfaceField(const std::string& multicastInterface) {
  return multicastInterface.find(':') != std::string::npos ? "0.0.0.0" : multicastInterface;
}

}  // namespace kvelo
