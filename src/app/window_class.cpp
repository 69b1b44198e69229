/*
 * Builds the names by which the program's processes find one another, all derived from
 * WindowClassName. Mutex and endpoint names also contain the instance key from Profile(), so the
 * profile must be settled before they are requested.
 */
#include "app/window_class.h"

#include "app/profile.h"
#include "platform/ipc_endpoint.h"

namespace kvelo {

std::string WindowClassName(int kind) {
  const std::string product(kProductId);
  switch (kind) {
    case kWindowParent:
      return product + "ParWndClass";
    case kWindowMain:
      return product + "MainWndClass";
    case kWindowVideo:
      return product + "VideoWndClass";
    case kWindowSettings:
      return product + "ConfigWndClass";
    case kWindowBackgroundRecorder:
      return product + "BgRecWndClass_" + Profile().instanceKey;
    case kWindowBackgroundPlayback:
      return product + "BgPlaWndClass";
    case kWindowAgent:
      return product + "AgentWndClass";
    default:
      return product + "OtherWndClass";
  }
}

std::string InstanceMutexName(int kind) {
  if (kind != kWindowMain && kind != kWindowAgent) return {};
  return WindowClassName(kind) + "_Mutex_" + Profile().instanceKey;
}

std::string EndpointName(int kind) {
  // The recorder's class name already ends in the instance key; appending it again would give a
  // name that no longer matches BackgroundRecorderEndpointPrefix.
  if (kind == kWindowBackgroundRecorder) return WindowClassName(kind);
  return WindowClassName(kind) + "_" + Profile().instanceKey;
}

std::string BackgroundRecorderEndpointPrefix() {
  // The closing dot keeps a key such as "ab" from also matching the endpoints of a key "abc".
  return WindowClassName(kWindowBackgroundRecorder) + ".";
}

std::string BackgroundRecorderEndpointName(pid_t pid) {
  return BackgroundRecorderEndpointPrefix() + std::to_string(pid);
}

std::optional<std::filesystem::path> FindWindowEndpoint(int kind) {
  return FindEndpoint(EndpointName(kind));
}

}  // namespace kvelo
