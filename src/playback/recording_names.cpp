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
  // A field never carries the separator: an address or a channel name from a list could
  // otherwise move the fields after it (the output file, the end action). In the address it
  // is written as a URL escape.
  std::string text = "|" + ReplaceText(f.mrl, "|", "%7C") + "|";
  for (const std::string& field :
       {f.container, f.outputFile, std::to_string(f.minutes), f.name, f.multicastInterface, f.audio,
        std::to_string(f.endAction), f.engineArguments}) {
    text += ReplaceChar(field, '|', '_') + "|";
  }
  return text;
}

std::string BackgroundRecorderArguments(const BackgroundRecordingFields& fields) {
  // The description travels as one argument in double quotes: a quote inside is written \"
  // and the backslashes before it are doubled, so that no text of the description can end
  // the quotes and add arguments of its own.
  std::string quoted = "/bgrec \"";
  std::size_t backslashes = 0;
  for (char c : BackgroundRecordingDescription(fields)) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, '\\');
  return quoted + "\"";
}

std::string RecorderInterfaceField(const std::string& multicastInterface) {
  return multicastInterface.find(':') != std::string::npos ? "0.0.0.0" : multicastInterface;
}

}  // namespace kvelo
